// The connection page's Ping button.
#include "config/Main1.h"
#include "config/PingDisp.h"

#include <array>

namespace zelcfg {

void TMainForm::Button8Click(QObject*) {
    std::array<int, 4> octets{};
    if (!ReadPingAddress(octets)) return;
    PingForm->exec(); // the octets and the modal result are not kept
}

} // namespace zelcfg
