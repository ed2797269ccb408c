#pragma once
// The message's tree from a reading of its own, for a caller that reads the same document for
// the summary at the same time (on another thread): the two readings share nothing but the
// document. Only the reader's and the security checks run here, so this pass accepts documents
// that the full read refuses; the full read's verdict is the one that counts.

#include <optional>
#include <string_view>

#include "model/config.h"
#include "model/error.h"
#include "model/version.h"
#include "tree/tree.h"

namespace cadenza {

// The tree (none when the root element is never closed), or the security fault that ended the
// reading. tree.build is taken as set.
Result<std::optional<tree::Tree>> read_tree(std::string_view document, ErnVersion version,
                                            const SecurityLimits& limits, const TreeConfig& tree);

}  // namespace cadenza
