#include "platform/ComNames.h"
std::string ComDevicePath(const std::string&) {
    return {};
}
std::string ComDevicePath(unsigned) {
    return {};
}
bool IsSerialTerminal(const std::string&) {
    return false;
}
