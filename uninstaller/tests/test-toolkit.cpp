// The drawing toolkit: hit testing, mouse routing with hover, press and
// capture, check boxes, the progress bar, painting and resource images.
#include "testing.h"

#include "toolkit/uibutton.h"
#include "toolkit/uicheckbox.h"
#include "toolkit/uiprogress.h"
#include "toolkit/uistatic.h"
#include "toolkit/widget.h"

#include <memory>
#include <windowsx.h>

namespace {

// Records how many clicks a handler saw and the details of the last one.
struct Clicks
{
    int count = 0;
    int lastArgument = -1;
    UIBase* lastSender = nullptr;
    std::string lastEvent;
};

// Matches the click-handler signature; it also checks that the reserved argument is always passed
// as 0.
void CountClick(void* user, UIBase* sender, const char* event, int reserved, int argument)
{
    auto* clicks = static_cast<Clicks*>(user);
    ++clicks->count;
    clicks->lastArgument = argument;
    clicks->lastSender = sender;
    clicks->lastEvent = event;
    CHECK_EQ(reserved, 0);
}

// Creates an element, sets its rect relative to the parent and adds it as the parent's child; the
// helper itself never deletes it.
template <typename T> T* Add(UIBase* parent, int l, int t, int r, int b)
{
    auto* element = new T;
    element->SetRect(l, t, r, b);
    parent->AddChild(element);
    return element;
}

// A small real window with a tree: root (0,0,300,200) > panel (10,10,290,190,
// no mouse) > button (20,20,120,60); check box (20,100,220,124) in the panel.
struct TestWindow : Widget
{
    UIBase* panel = nullptr;
    UIButton* button = nullptr;
    UICheckBox* check = nullptr;

    // The root's rect is set before the window is created, and this is passed as the creation
    // parameter; the children are added after the window exists.
    TestWindow()
    {
        Widget::RegisterWindowClass(L"ToolkitTestWnd");
        root.SetRect(0, 0, 300, 200);
        CreateWindowExW(0, L"ToolkitTestWnd", L"", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200, nullptr, nullptr,
                        GetModuleHandleW(nullptr), static_cast<Widget*>(this));
        panel = Add<UIBase>(&root, 10, 10, 290, 190);
        // The panel does not take the mouse, so points inside it that miss its children fall
        // through to the root.
        panel->acceptsMouse = 0;
        button = Add<UIButton>(panel, 20, 20, 120, 60);
        button->name = "button";
        check = Add<UICheckBox>(panel, 20, 100, 220, 124);
        check->name = "check";
    }
    // SendMessageW is synchronous, so all routing is done when it returns; x and y are client
    // coordinates packed into lParam.
    LRESULT Send(UINT message, int x, int y) { return SendMessageW(hwnd, message, 0, MAKELPARAM(x, y)); }
};

// Drops the alpha byte of the GDI+ ARGB value, leaving 0xRRGGBB.
DWORD Pixel(Gdiplus::Bitmap& bitmap, int x, int y)
{
    Gdiplus::Color colour;
    bitmap.GetPixel(x, y, &colour);
    return colour.GetValue() & 0x00FFFFFF;
}

// Each of the three colour bytes must lie within the tolerance: 0xCFD3DD against 0xC9D3DD differs
// by 6 in red, so it passes at 6 and fails at 5.
bool Near(DWORD rgb, DWORD expected, int tolerance = 6)
{
    for (int shift = 0; shift < 24; shift += 8) {
        int a = (rgb >> shift) & 0xFF, b = (expected >> shift) & 0xFF;
        if (a - b > tolerance || b - a > tolerance)
            return false;
    }
    return true;
}

} // namespace

// Rects are relative to the parent, and right and bottom edges are exclusive: box covers root
// (60,60) up to but not including (160,160), and inner covers (70,70)-(100,100). A later
// mouse-transparent sibling does not block hits.
TEST_CASE(hit_testing_through_nested_and_transparent_containers)
{
    UIBase root;
    root.SetRect(0, 0, 400, 300);
    UIBase* page = Add<UIBase>(&root, 10, 10, 390, 290);
    page->acceptsMouse = 0;
    UIBase* box = Add<UIBase>(page, 50, 50, 150, 150);
    UIBase* inner = Add<UIBase>(box, 10, 10, 40, 40);
    UIBase* hidden = Add<UIBase>(page, 200, 50, 300, 150);
    hidden->visible = 0;
    UIBase* disabled = Add<UIBase>(page, 200, 160, 300, 260);
    disabled->enabled = 0;
    Add<UIBase>(disabled, 0, 0, 100, 100); // a child of a disabled element is unreachable too
    UIBase* overlay = Add<UIBase>(page, 0, 0, 380, 280);
    overlay->acceptsMouse = 0; // a later, mouse-transparent sibling over everything

    struct
    {
        int x, y;
        UIBase* expected;
        const char* what;
    } cases[] = {
        {75, 75, inner, "nested child, offsets of page and box added"},
        {61, 61, box, "inside box, outside inner"},
        {60, 60, box, "top-left corner belongs to the rect"},
        {59, 59, &root, "transparent page falls through to the root"},
        {160, 160, &root, "right/bottom edge of box is outside"},
        {250, 100, &root, "invisible element skipped"},
        {250, 200, &root, "disabled element and its child skipped"},
        {5, 5, &root, "root margin"},
        {400, 300, nullptr, "outside the root"},
    };
    for (const auto& c : cases) {
        UIBase* hit = root.HitTest(c.x, c.y);
        if (!CHECK(hit == c.expected))
            std::printf("      at (%d,%d): %s\n", c.x, c.y, c.what);
    }
}

TEST_CASE(button_press_release_and_capture)
{
    // The button sits at panel offset 10 plus its own 20, so in window coordinates it covers
    // (30,30)-(130,70).
    TestWindow window;
    Clicks clicks;
    window.button->AddClickHandler(&clicks, &CountClick);

    // Window coordinates: button spans (30,30)-(130,70).
    window.Send(WM_MOUSEMOVE, 40, 40);
    CHECK(window.button->hovered);
    CHECK(window.hover == window.button);

    window.Send(WM_LBUTTONDOWN, 40, 40);
    CHECK(window.button->pressed);
    CHECK(window.capture == window.button);
    // Capture is also taken at the Win32 level, so moves and the release still reach the window
    // when the pointer leaves it.
    CHECK(GetCapture() == window.hwnd);

    // While captured, moves outside still go to the button.
    window.Send(WM_MOUSEMOVE, 200, 150);
    CHECK(window.hover == window.button);
    // A release outside the button cancels the click and releases both the toolkit's capture and
    // the window's.
    window.Send(WM_LBUTTONUP, 200, 150);
    CHECK_EQ(clicks.count, 0);
    CHECK(!window.button->pressed);
    CHECK(window.capture == nullptr);
    CHECK(GetCapture() == nullptr);

    // The next move leaves the button: it gets its leave and loses hover.
    window.Send(WM_MOUSEMOVE, 200, 150);
    CHECK(!window.button->hovered);
    CHECK(window.hover == &window.root);

    // Press and release inside: one click with argument 0 from the button.
    window.Send(WM_MOUSEMOVE, 129, 69);
    // (129,69) is the last pixel inside the button, since right and bottom are exclusive at
    // (130,70).
    window.Send(WM_LBUTTONDOWN, 129, 69);
    window.Send(WM_LBUTTONUP, 129, 69);
    CHECK_EQ(clicks.count, 1);
    CHECK_EQ(clicks.lastArgument, 0);
    CHECK(clicks.lastSender == window.button);
    CHECK(clicks.lastEvent == "click");

    // A release without a press fires nothing.
    window.Send(WM_LBUTTONUP, 40, 40);
    CHECK_EQ(clicks.count, 1);

    // A disabled button is skipped by hit testing: the press lands on the root.
    window.button->enabled = 0;
    // The press lands on the root instead, so the button never becomes pressed and no click fires.
    window.Send(WM_LBUTTONDOWN, 40, 40);
    window.Send(WM_LBUTTONUP, 40, 40);
    CHECK_EQ(clicks.count, 1);
    CHECK(!window.button->pressed);
}

// Handlers run in the order they were added, each with the same argument: the first pushes 1, the
// second pushes 2 + 5 = 7.
TEST_CASE(handlers_run_in_order)
{
    UIButton button;
    std::vector<int> order;
    auto first = [](void* user, UIBase*, const char*, int, int) {
        static_cast<std::vector<int>*>(user)->push_back(1);
    };
    auto second = [](void* user, UIBase*, const char*, int, int a) {
        static_cast<std::vector<int>*>(user)->push_back(2 + a);
    };
    button.AddClickHandler(&order, first);
    button.AddClickHandler(&order, second);
    button.FireClick(5);
    CHECK(order == (std::vector<int>{1, 7}));
}

// The observed frames are 0, 1 and 2 for unchecked idle, hovered and pressed, and 3, 4 and 5 for
// the same states when checked.
TEST_CASE(check_box_toggles_and_picks_its_frame)
{
    TestWindow window;
    Clicks clicks;
    window.check->AddClickHandler(&clicks, &CountClick);
    CHECK_EQ(window.check->Frame(), 0);

    // Check box in window coordinates: (30,110)-(230,134).
    window.Send(WM_MOUSEMOVE, 35, 120);
    // The box is at panel offset 10 plus (20,100), so in window coordinates it covers
    // (30,110)-(230,134).
    CHECK_EQ(window.check->Frame(), 1);
    window.Send(WM_LBUTTONDOWN, 35, 120);
    CHECK_EQ(window.check->Frame(), 2);
    window.Send(WM_LBUTTONUP, 35, 120);
    CHECK(window.check->checked);
    CHECK_EQ(clicks.count, 1);
    CHECK_EQ(clicks.lastArgument, 1);
    CHECK_EQ(window.check->Frame(), 4);

    window.Send(WM_LBUTTONDOWN, 35, 120);
    CHECK_EQ(window.check->Frame(), 5);
    window.Send(WM_LBUTTONUP, 35, 120);
    CHECK(!window.check->checked);
    CHECK_EQ(clicks.lastArgument, 0);

    // Released outside: no toggle.
    window.Send(WM_LBUTTONDOWN, 35, 120);
    // The pointer moves outside before the release, so the press does not toggle and the click
    // count stays at 2.
    window.Send(WM_MOUSEMOVE, 280, 20);
    window.Send(WM_LBUTTONUP, 280, 20);
    CHECK(!window.check->checked);
    CHECK_EQ(clicks.count, 2);

    window.check->checked = 1;
    window.check->hovered = 0;
    window.check->pressed = 0;
    CHECK_EQ(window.check->Frame(), 3);
}

TEST_CASE(caption_hit_test_for_dragging)
{
    TestWindow window;
    RECT place;
    GetWindowRect(window.hwnd, &place);
    // WM_NCHITTEST takes screen coordinates, so the window's origin is added to each point.
    auto at = [&](int x, int y) {
        return SendMessageW(window.hwnd, WM_NCHITTEST, 0, MAKELPARAM(place.left + x, place.top + y));
    };
    // Elements that take the mouse answer HTCLIENT; the root and the mouse-transparent panel
    // answer HTCAPTION, so the window can be dragged from them.
    CHECK_EQ(at(40, 40), HTCLIENT);   // button
    CHECK_EQ(at(35, 120), HTCLIENT);  // check box
    CHECK_EQ(at(200, 80), HTCAPTION); // the panel does not take the mouse
    CHECK_EQ(at(3, 3), HTCAPTION);    // the root itself
}

TEST_CASE(progress_bar_width_and_paint)
{
    UIProgress bar;
    bar.SetRect(0, 0, 552, 20);
    struct
    {
        int value, width;
    } cases[] = {{0, 0}, {6, 33}, {50, 276}, {96, 529}, {100, 552}};
    // The width is truncated, not rounded: 6% of 552 is 33.12, giving 33, and 96% is 529.92,
    // giving 529.
    for (const auto& c : cases) {
        bar.value = c.value;
        CHECK_EQ(bar.BarWidth(), c.width);
    }

    // Painted: the bar's colour up to its width, the grey track after it.
    struct Window : Widget
    {
    } window;
    window.root.SetRect(0, 0, 200, 30);
    // A plain background keeps pixels outside the bar from reading as blue.
    window.root.plainBackground = 1;
    auto* progress = Add<UIProgress>(&window.root, 0, 5, 200, 25);
    for (int value : {0, 30, 100}) {
        progress->value = value;
        std::unique_ptr<Gdiplus::Bitmap> bitmap(window.RenderToBitmap());
        if (!CHECK(bitmap != nullptr))
            return;
        // Integer arithmetic: for value 30 the bar ends at x = 60, so x = 58 must be blue and x =
        // 62 must not.
        const int bar = 200 * value / 100;
        for (int x : {4, 58, 62, 150, 195}) {
            DWORD rgb = Pixel(*bitmap, x, 15);
            // "Blue" means a high blue byte and a low red byte.
            const bool blue = (rgb & 0xFF) > 0xC0 && ((rgb >> 16) & 0xFF) < 0x60;
            if (!CHECK(blue == (x < bar)))
                std::printf("      value %d, x %d: %06lx\n", value, x, static_cast<unsigned long>(rgb));
        }
    }
}

TEST_CASE(images_from_resources)
{
    struct
    {
        int id, width, height;
    } cases[] = {{129, 600, 420}, {130, 25, 25}, {138, 170, 50}, {148, 84, 14}, {150, 600, 420}};
    UIBase element;
    for (const auto& c : cases) {
        // Each resource id must load as an image with the listed width and height.
        element.SetImage(L"back", c.id);
        Gdiplus::Image* image = element.GetImage(L"back");
        if (!CHECK(image != nullptr))
            continue;
        CHECK_EQ(image->GetWidth(), static_cast<UINT>(c.width));
        CHECK_EQ(image->GetHeight(), static_cast<UINT>(c.height));
    }
    // A missing resource still creates the key but stores null; a key that was never set also
    // reads as null.
    element.SetImage(L"back", 9999); // no such resource: stored as null
    CHECK(element.images.count(L"back") == 1);
    CHECK(element.GetImage(L"back") == nullptr);
    CHECK(element.GetImage(L"normal") == nullptr);
}

TEST_CASE(button_paints_state_images_and_disable_wins)
{
    struct Window : Widget
    {
    } window;
    window.root.SetRect(0, 0, 180, 45);
    auto* button = Add<UIButton>(&window.root, 0, 0, 180, 45);
    // The filled button's images: disable 140 is grey, normal 142 and hover
    // 141 are blue, press 143 is darker blue.
    button->SetImage(L"disable", 140);
    button->SetImage(L"hover", 141);
    button->SetImage(L"normal", 142);
    button->SetImage(L"press", 143);
    auto sample = [&]() {
        std::unique_ptr<Gdiplus::Bitmap> bitmap(window.RenderToBitmap());
        return bitmap ? Pixel(*bitmap, 12, 22) : 0xFFFFFFFFu;
    };
    // States are stacked without being reset (hover, then press, then disabled), so the last
    // sample shows that disabled wins over hover and press together.
    const DWORD normal = sample();
    button->hovered = 1;
    const DWORD hover = sample();
    button->pressed = 1;
    const DWORD press = sample();
    button->enabled = 0;
    const DWORD disabled = sample();
    CHECK(normal != hover && hover != press && press != disabled);
    CHECK(Near(disabled, 0xC9D3DD, 10)); // grey, even though hovered and pressed
    // The normal image reads as blue at the sample point: blue byte above 0xD0, red below 0x60.
    CHECK((normal & 0xFF) > 0xD0 && ((normal >> 16) & 0xFF) < 0x60);

    // Missing images draw nothing: the white root shows through.
    window.root.plainBackground = 1;
    // A button with no images is added on top and the first is hidden, so with zero tolerance the
    // sample must be exactly the white root.
    UIButton* bare = Add<UIButton>(&window.root, 0, 0, 180, 45);
    bare->enabled = 1;
    button->visible = 0;
    CHECK(Near(sample(), 0xFFFFFF, 0));
}

TEST_CASE(check_box_text_position)
{
    struct Window : Widget
    {
    } window;
    window.root.SetRect(0, 0, 200, 24);
    window.root.plainBackground = 1;
    auto* check = Add<UICheckBox>(&window.root, 0, 0, 200, 24);
    check->text = L"卸载后清除数据和设置";
    check->fontSize = 13;
    check->colour = 0xFF000000;
    // Counts the columns in [from, to) that have any non-white pixel in rows 1 to 22; each column
    // stops at its first inked pixel.
    auto inkColumns = [&](int from, int to) {
        std::unique_ptr<Gdiplus::Bitmap> bitmap(window.RenderToBitmap());
        int ink = 0;
        for (int x = from; x < to; ++x)
            for (int y = 1; y < 23; ++y)
                if (Pixel(*bitmap, x, y) != 0xFFFFFF) {
                    ++ink;
                    break;
                }
        return ink;
    };
    // Without a sprite the text starts at x = 20.
    CHECK_EQ(inkColumns(1, 20), 0);
    CHECK(inkColumns(20, 120) > 20);
    // With the sprite, its 14-pixel frame is drawn at x = 0 and the text from 16.
    check->SetImage(L"check", 148);
    // With the image set, columns 1 to 12 must carry ink from it.
    CHECK(inkColumns(1, 13) > 8);
    CHECK(inkColumns(16, 100) > 20);

    // Empty text draws nothing.
    check->text.clear();
    // Empty text and an image lookup that yields null leave every column white.
    check->SetImage(L"check", 9999);
    CHECK_EQ(inkColumns(1, 199), 0);
}

int main(int argc, char** argv)
{
    // The GDI+ session covers every test, since image loading and rendering need GDI+ started
    // before RunAll.
    testing::GdiplusSession gdiplus;
    return testing::RunAll(argc, argv);
}
