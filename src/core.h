#pragma once
// The core's public surface: the one header the Node binding includes.

#include "model/config.h"
#include "model/error.h"
#include "model/flattened.h"
#include "model/graph.h"
#include "model/version.h"
#include "parser/detector.h"
#include "parser/stream.h"
#include "util/datetime.h"
#include "util/duration.h"
