#pragma once
// The tree builder's shape tables of each ERN version, made from the generated schema tables
// (src/schema) once per process, on first use.

#include "model/version.h"
#include "tree/shapes.h"

namespace cadenza::tree {

const ShapeTable& shape_table(ErnVersion version);

}  // namespace cadenza::tree
