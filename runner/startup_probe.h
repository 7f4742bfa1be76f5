#pragma once
class QWidget;

namespace fenk::runner {
// With FENK_STARTUP_PROBE=1 in the environment: when the root view paints its
// first frame, prints "startup first-frame ms=<since process start> rss_kb=<resident>"
// and quits. Used by the start-up benchmark. With FENK_STARTUP_GRAB=<file.png>
// as well, saves a picture of the root view at that moment first.
void installStartupProbe(QWidget* root);
}  // namespace fenk::runner
