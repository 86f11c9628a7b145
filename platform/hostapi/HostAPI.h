// Everything an effect sees of the host.
#pragma once

#include "AEGP_Suites.h"
#include "PF_Effect.h"
#include "PF_Smart.h"
#include "PF_Suites.h"
