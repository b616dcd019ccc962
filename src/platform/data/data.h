// The data-set layer: everything a caller may use (see each header's contract;
// internal/ is private to the layer).
#pragma once

#include "data/dataset.h"
#include "data/dataset_model.h"
#include "data/datasource.h"
#include "data/errors.h"
#include "data/event.h"
#include "data/field.h"
#include "data/format.h"
#include "data/query.h"
#include "data/table.h"
