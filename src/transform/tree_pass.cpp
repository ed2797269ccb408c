/*
 * Reads the whole document once for its tree alone: the engine drives the builder while the steps
 * it reports are passed over, until a fault or the end.
 */
#include "transform/tree_pass.h"

#include "transform/engine.h"
#include "tree/builder.h"
#include "tree/schema_shapes.h"

namespace cadenza {

Result<std::optional<tree::Tree>> read_tree(std::string_view document, ErnVersion version,
                                            const SecurityLimits& limits, const TreeConfig& tree) {
  GraphEngine engine(document, version, limits);
  tree::TreeBuilder builder(tree::shape_table(version),
                            tree::TreeOptions{tree.comments, tree.processing_instructions},
                            document.size());
  // The builder has to be attached before the first advance(), or tags read earlier would be
  // missing from its tree.
  engine.build_tree(&builder);
  engine.skip_elements();
  for (;;) {
    switch (engine.advance()) {
      case GraphEngine::Step::Fault: return engine.take_fault();
      case GraphEngine::Step::End:
        if (!builder.complete()) return std::optional<tree::Tree>{};
        return std::optional<tree::Tree>{builder.take()};
      default: break;  // no record is read
    }
  }
}

}  // namespace cadenza
