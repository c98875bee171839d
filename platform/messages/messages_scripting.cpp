/*
 * Holds the out-of-line definition of the interface's virtual destructor.
 */
#include "platform/messages/messages_scripting.h"

namespace brevane {

MessagesScripting::~MessagesScripting() = default;

} // namespace brevane
