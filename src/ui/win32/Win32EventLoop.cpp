#include "ui/win32/Win32EventLoop.h"

namespace tresk::win32 {

namespace {

constexpr UINT kRunPosted = WM_APP + 1;
constexpr UINT_PTR kTimerId = 1;
constexpr wchar_t kClassName[] = L"TreskEventLoop";

void RegisterLoopClass(WNDPROC proc) {
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = proc;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.lpszClassName = kClassName;
    // A second loop finds the class already there; that is no error.
    ::RegisterClassExW(&type);
}

}  // namespace

Win32EventLoop::Win32EventLoop() {
    RegisterLoopClass(&WindowProc);
    window_ = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32EventLoop::~Win32EventLoop() {
    if (window_) ::DestroyWindow(window_);
}

LRESULT CALLBACK Win32EventLoop::WindowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    auto* loop = reinterpret_cast<Win32EventLoop*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (loop && message == kRunPosted) {
        loop->RunPosted();
        return 0;
    }
    if (loop && message == WM_TIMER && wParam == kTimerId) {
        // A copy: the tick may start another timer and so replace the function it runs in.
        auto tick = loop->tick_;
        if (loop->timerEnabled_ && tick) tick();
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void Win32EventLoop::RunPosted() {
    if (posted_.empty()) return;
    auto message = std::move(posted_.front());
    posted_.pop_front();
    if (message) message();
}

void Win32EventLoop::PostMessage(std::function<void()> message) {
    posted_.push_back(std::move(message));
    // One queue message per function keeps them in order with the clicks between them.
    ::PostMessageW(window_, kRunPosted, 0, 0);
}

void Win32EventLoop::StartTimer(int intervalMs, std::function<void()> tick) {
    tick_ = std::move(tick);
    timerEnabled_ = true;
    ::SetTimer(window_, kTimerId, static_cast<UINT>(intervalMs), nullptr);
}

void Win32EventLoop::StopTimer() {
    timerEnabled_ = false;
    ::KillTimer(window_, kTimerId);
}

void Win32EventLoop::Dispatch(MSG& message) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

void Win32EventLoop::ProcessMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // A wait inside the session must not swallow the end of the program's loop.
            quit_ = true;
            return;
        }
        Dispatch(message);
    }
}

void Win32EventLoop::Sleep(int milliseconds) {
    ::Sleep(static_cast<DWORD>(milliseconds));
}

void Win32EventLoop::Run() {
    MSG message;
    while (!quit_) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        Dispatch(message);
    }
    quit_ = false;
}

void Win32EventLoop::Quit() {
    quit_ = true;
    ::PostMessageW(window_, WM_NULL, 0, 0);  // wakes a GetMessage that is waiting
}

}  // namespace tresk::win32
