/*
 * Gives PhoneLink's virtual destructor its single out-of-line definition, which anchors the vtable
 * here.
 */
#include "platform/phone/phone_link.h"

namespace brevane {

PhoneLink::~PhoneLink() = default;

} // namespace brevane
