#include "widget.h"

#include <windowsx.h>

#include <set>

namespace {

const wchar_t kObjectProperty[] = L"obj";

// Draws into a top-down 32-bit DIB section selected into a memory DC.
struct BackBuffer
{
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;

    BackBuffer(HDC compatible, int width, int height)
    {
        dc = CreateCompatibleDC(compatible);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap = CreateDIBSection(compatible, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (dc && bitmap)
            previous = SelectObject(dc, bitmap);
    }
    ~BackBuffer()
    {
        if (dc && previous)
            SelectObject(dc, previous);
        if (bitmap)
            DeleteObject(bitmap);
        if (dc)
            DeleteDC(dc);
    }
    bool ok() const { return dc && bitmap && bits; }
};

} // namespace

Widget::Widget()
{
    root.window = this;
}

Widget::~Widget()
{
    if (hwnd) {
        HWND window = hwnd;
        RemovePropW(window, kObjectProperty);
        hwnd = nullptr;
        DestroyWindow(window);
    }
}

bool Widget::RegisterWindowClass(const wchar_t* className)
{
    static std::set<std::wstring> registered;
    if (registered.count(className))
        return true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = &Widget::StaticWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = className;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    registered.insert(className);
    return true;
}

LRESULT CALLBACK Widget::StaticWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* object = static_cast<Widget*>(create->lpCreateParams);
        if (object) {
            object->hwnd = hwnd;
            SetPropW(hwnd, kObjectProperty, object);
        }
    }
    if (auto* object = static_cast<Widget*>(GetPropW(hwnd, kObjectProperty)))
        return object->WindowProc(hwnd, message, wparam, lparam);
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool Widget::OnMessage(HWND, UINT message, WPARAM, LPARAM)
{
    if (message == WM_DESTROY)
        running = 0;
    return false;
}

void Widget::OnBeforePaint(Gdiplus::Graphics&) {}

void Widget::PaintElement(Gdiplus::Graphics& graphics, UIBase* element, const RECT& clip)
{
    if (!element || !element->visible)
        return;
    RECT area = {0, 0, element->Width(), element->Height()};
    element->ToWindowRect(area);
    RECT visible;
    if (!IntersectRect(&visible, &area, &clip))
        return;
    Gdiplus::GraphicsState state = graphics.Save();
    graphics.TranslateTransform(static_cast<Gdiplus::REAL>(element->rect.left),
                                static_cast<Gdiplus::REAL>(element->rect.top));
    element->Paint(graphics);
    for (UIBase* child : element->children)
        PaintElement(graphics, child, clip);
    graphics.Restore(state);
}

void Widget::PaintTree(HDC dc, const RECT& clip)
{
    Gdiplus::Graphics graphics(dc);
    OnBeforePaint(graphics);
    PaintElement(graphics, &root, clip);
}

Gdiplus::Bitmap* Widget::RenderToBitmap()
{
    const int width = root.Width();
    const int height = root.Height();
    if (width <= 0 || height <= 0)
        return nullptr;
    HDC screen = GetDC(nullptr);
    Gdiplus::Bitmap* result = nullptr;
    {
        BackBuffer buffer(screen, width, height);
        if (buffer.ok()) {
            RECT clip = {0, 0, width, height};
            PaintTree(buffer.dc, clip);
            GdiFlush();
            result = new Gdiplus::Bitmap(width, height, PixelFormat32bppRGB);
            Gdiplus::BitmapData data = {};
            Gdiplus::Rect whole(0, 0, width, height);
            if (result->LockBits(&whole, Gdiplus::ImageLockModeWrite, PixelFormat32bppRGB, &data) ==
                Gdiplus::Ok) {
                for (int y = 0; y < height; ++y)
                    memcpy(static_cast<BYTE*>(data.Scan0) + y * data.Stride,
                           static_cast<const BYTE*>(buffer.bits) + y * width * 4, width * 4);
                result->UnlockBits(&data);
            }
        }
    }
    ReleaseDC(nullptr, screen);
    return result;
}

LRESULT Widget::RouteMouse(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    UIBase* hit = root.HitTest(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
    UIBase* target = capture ? capture : hit;
    if (target != hover) {
        if (hover)
            hover->HandleMessage(window, WM_MOUSELEAVE, 0, 0);
        hover = target;
    }
    if (!trackingArmed) {
        TRACKMOUSEEVENT track = {};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = window;
        trackingArmed = TrackMouseEvent(&track) ? 1 : 0;
    }
    if (target)
        return target->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Widget::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (OnMessage(window, message, wparam, lparam))
        return 1;
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        {
            BackBuffer buffer(dc, client.right - client.left, client.bottom - client.top);
            if (buffer.ok()) {
                PaintTree(buffer.dc, client);
                BitBlt(dc, 0, 0, client.right - client.left, client.bottom - client.top, buffer.dc, 0, 0,
                       SRCCOPY);
            }
        }
        EndPaint(window, &paint);
        return 1;
    }
    case WM_NCHITTEST: {
        POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        ScreenToClient(window, &point);
        UIBase* hit = root.HitTest(point.x, point.y);
        return (!hit || hit == &root) ? HTCAPTION : HTCLIENT;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return RouteMouse(window, message, wparam, lparam);
    case WM_MOUSELEAVE:
        trackingArmed = 0;
        if (hover)
            return hover->HandleMessage(window, WM_MOUSELEAVE, 0, 0);
        hover = nullptr;
        return 0;
    case WM_NCDESTROY:
        RemovePropW(window, kObjectProperty);
        hwnd = nullptr;
        return DefWindowProcW(window, message, wparam, lparam);
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}
