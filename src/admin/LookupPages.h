// The lookup-table pages of the settings tree, one header each.
#pragma once

#include "admin/AbsenceCodes.h"
#include "admin/DeptHead.h"
#include "admin/Holidays.h"
#include "admin/JobCode.h"
#include "admin/JobTitles.h"
#include "admin/Location.h"
#include "admin/Marital.h"
#include "admin/Periods.h"
#include "admin/Status.h"
#include "admin/Titles.h"
#include "admin/YearStart.h"
