#pragma once
// A region screenshot: the whole desktop is frozen and the user drags a
// rectangle over it. One capture at a time; the desktop stays responsive.
#include <functional>
#include <string>

namespace fenk::runner {

class RegionCapture {
public:
    // PNG bytes of the selection; empty when cancelled, too small or failed.
    using Callback = std::function<void(std::string png)>;

    // False while another capture is open (callback dropped unanswered).
    // Otherwise true; the callback runs once, later or at once when the
    // desktop cannot be captured.
    static bool Start(Callback callback);
    static bool isOpen();
};

}  // namespace fenk::runner
