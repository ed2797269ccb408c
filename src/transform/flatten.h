#pragma once
// Graph message -> flattened message; insists on the fields every presentation needs.

#include "model/error.h"
#include "model/flattened.h"
#include "model/graph.h"

namespace cadenza {

// Consumes the copy the caller made. The only error is MissingField with a fixed path.
Result<FlattenedMessage> flatten(ErnMessage message);

// The same result, moving what the flattened message keeps out of message, which is left with
// the rest (to be destroyed, nothing more).
Result<FlattenedMessage> flatten_taking(ErnMessage& message);

// The same result, the message left intact: only the texts the flattened message keeps are
// copied, where flattening a deep copy would copy every text of the graph.
Result<FlattenedMessage> flatten_copy(const ErnMessage& message);

}  // namespace cadenza
