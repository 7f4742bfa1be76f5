#pragma once
// Whether the runner's standard error reaches a console a person reads. When it
// does not, the crash log sends standard error to "stderr.log" instead.
namespace fenk::runner {
class Console {
public:
    // Attaches to the parent's console where the platform needs that; true when
    // a console is present.
    static bool Attach();
};
}  // namespace fenk::runner
