#include "platform/window_frame.h"

#include <windows.h>

namespace morvane::platform {

namespace {

// At 96 dpi where the system can say so (Windows 10 1607 and later), else at the system's dpi.
int metric(int index) {
    using ForDpi = int(WINAPI*)(int, UINT);
    static const auto for_dpi = reinterpret_cast<ForDpi>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
    return for_dpi != nullptr ? for_dpi(index, 96) : ::GetSystemMetrics(index);
}

}  // namespace

FrameExtents fixed_window_frame() {
    const int border = metric(SM_CXFIXEDFRAME) + metric(SM_CXPADDEDBORDER);
    return {border, metric(SM_CYCAPTION) + border, border, border};
}

}  // namespace morvane::platform
