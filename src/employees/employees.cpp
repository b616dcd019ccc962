#include "employees/employees.h"
