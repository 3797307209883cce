#include "platform/SystemMetrics.h"

namespace {

// The icon size that dialogs show and that minimised windows are drawn with.
constexpr int kIconPixels = 32;

}  // namespace

int GetSystemMetrics(int index) {
    return index == SM_CXICON || index == SM_CYICON ? kIconPixels : 0;
}
