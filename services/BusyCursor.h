// The wait cursor over the program's windows while an exchange keeps a page or a dialog disabled.
//
// Each window or dialog that disables itself for an exchange marks itself busy here, and idle
// again when the exchange ends. The application's wait cursor is pushed once when the first owner
// turns busy and popped once when the last turns idle, so it stays balanced whatever the owners
// do: marking an owner busy twice, or idle when it is not busy, changes nothing. Modal boxes and
// dialogs shown meanwhile (a question, the message that ends an exchange) show the usual cursor
// until they run exchanges of their own.
// User-interface thread only; calls from other threads and without an application are ignored.
#pragma once

namespace busy {

// Marks the owner busy (true) or idle (false).
void SetBusy(const void* owner, bool busy);
bool IsBusy(const void* owner);
// True while some owner is busy.
bool AnyBusy();
// True while the wait cursor is on the application's cursor stack.
bool CursorShown();

// Marks the owner busy for the guard's life.
class Scope {
public:
    explicit Scope(const void* owner);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const void* owner_;
    bool wasBusy_;
};

// Takes the wait cursor away for the guard's life (a modal box or dialog is up); owners that turn
// busy while it stands (the dialog's own exchanges) show it again. Nested guards count.
class Pause {
public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

private:
    bool active_;
};

}  // namespace busy
