#pragma once

#include "toolkit/uicheckbox.h"
#include "toolkit/uiprogress.h"
#include "toolkit/widget.h"

#include <atomic>

// The uninstall window: a confirm page, a progress page while the removal
// runs on its worker thread, and a finish page.
class UninstallWnd : public Widget
{
public:
    static const UINT_PTR kProgressTimer = 1002;
    static const int kWidth = 600;
    static const int kHeight = 420;

    UninstallWnd();

    // Creates the (visible, 600x420, frameless) window and its element tree,
    // centred on the primary screen.
    bool Create();

    bool OnMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

    // Shows exactly one of the three pages.
    void ShowPage(UIBase* page);

    // Click handler of every named element; `user` is the window.
    static void OnClick(void* user, UIBase* sender, const char* event, int reserved, int argument);

    // Element by name ("close", "uninstall", "cancel", "deletedata", "finish").
    UIBase* FindElement(const char* elementName);

    BYTE deleteData = 0;
    UIBase* confirmPage = nullptr;
    UIBase* progressPage = nullptr;
    UIBase* finishPage = nullptr;
    UIProgress* progressBar = nullptr;
    // Set by the removal worker when it is finished; polled by the timer.
    std::atomic<BYTE> done{0};
    // The removal worker, once started.
    HANDLE worker = nullptr;

private:
    void BuildTree();
    void StartRemoval();
    void OnProgressTimer();
    void Quit();
};
