#pragma once

#include "uiroot.h"

// A top-level window that paints and routes the mouse for its element tree.
class Widget
{
public:
    Widget();
    virtual ~Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    virtual LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    // First chance at every message; true means handled.
    virtual bool OnMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    // Called with the back-buffer graphics before the tree is painted.
    virtual void OnBeforePaint(Gdiplus::Graphics& graphics);

    // Registers the window class once per process and class name.
    static bool RegisterWindowClass(const wchar_t* className);
    static LRESULT CALLBACK StaticWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

    // Paints the whole tree into `dc`, clipped to `clip` (client coordinates).
    void PaintTree(HDC dc, const RECT& clip);
    // Renders the tree into a new 32-bit bitmap of the root's size (the same
    // drawing as WM_PAINT); the caller deletes it.
    Gdiplus::Bitmap* RenderToBitmap();

    BYTE trackingArmed = 0;
    BYTE running = 0;
    HWND hwnd = nullptr;
    UIRoot root;
    UIBase* hover = nullptr;
    UIBase* capture = nullptr;

private:
    void PaintElement(Gdiplus::Graphics& graphics, UIBase* element, const RECT& clip);
    LRESULT RouteMouse(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
};
