// The windowing layer on the Win32 API and the common controls (version 6,
// declared in the program's manifest). Layout pixels are those of 96 dots
// per inch; the program declares itself aware of the system's DPI, and every
// position, size and font height is scaled from 96 to that DPI here.
#include <windows.h>
// Included after windows.h, which they need.
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/program_folder.h"
#include "platform/win32_support.h"
#include "ui/message_boxes.h"
#include "ui/native_windowing.h"
#include "ui/win32/win32_windowing.h"
#include "ui/windowing.h"

namespace korvane::ui {
namespace {

constexpr wchar_t kMainClass[] = L"Korvane.MainForm";
// Control ids start above IDOK and IDCANCEL, which IsDialogMessageW sends to
// the main window for Enter and Esc.
constexpr int kFirstControlId = 100;

COLORREF ToColorRef(Color c) { return RGB(c.red, c.green, c.blue); }

// The pointer or handle that a message parameter carries, and a control's id
// in the form CreateWindowExW takes it: the API passes them as integers.
template <typename T>
T FromParam(LPARAM param) {
  return reinterpret_cast<T>(param);  // NOLINT(performance-no-int-to-ptr)
}
HMENU ControlId(int id) {
  return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));  // NOLINT(performance-no-int-to-ptr)
}

// ---- Owners of GDI and shell objects.

struct GdiObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;

struct PidlDeleter {
  void operator()(ITEMIDLIST* pidl) const { CoTaskMemFree(pidl); }
};
using UniquePidl = std::unique_ptr<ITEMIDLIST, PidlDeleter>;

// A window's device context for measuring text in `font`.
class MeasuringDc {
 public:
  MeasuringDc(HWND window, HFONT font) : window_(window), dc_(GetDC(window)) {
    old_font_ = SelectObject(dc_, font);
  }
  ~MeasuringDc() {
    SelectObject(dc_, old_font_);
    ReleaseDC(window_, dc_);
  }
  MeasuringDc(const MeasuringDc&) = delete;
  MeasuringDc& operator=(const MeasuringDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
  HGDIOBJ old_font_;
};

// Layout pixels (96 dots per inch) to the screen's pixels and back.
class Scale {
 public:
  Scale() {
    HDC screen = GetDC(nullptr);
    dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (dpi_ <= 0) dpi_ = 96;
  }
  int operator()(int layout) const { return MulDiv(layout, dpi_, 96); }
  int Back(int device) const { return MulDiv(device, 96, dpi_); }
  int dpi() const { return dpi_; }

 private:
  int dpi_;
};

HFONT MakeFont(const std::string& family, int points, int dpi) {
  LOGFONTW font{};
  font.lfHeight = -MulDiv(points, dpi, 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  const std::wstring face = Widen(family);
  // Where the face is not installed, the font mapper picks a close one.
  face.copy(font.lfFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

// The centre of the work area of the monitor that shows `window` (the
// primary monitor when there is no window).
POINT WorkAreaCentre(HWND window) {
  HMONITOR monitor = window != nullptr ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                                       : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(monitor, &info);
  return {(info.rcWork.left + info.rcWork.right) / 2, (info.rcWork.top + info.rcWork.bottom) / 2};
}

void CentreOn(HWND window, HWND on) {
  RECT r{};
  GetWindowRect(window, &r);
  const POINT c = WorkAreaCentre(on);
  SetWindowPos(window, nullptr, c.x - (r.right - r.left) / 2, c.y - (r.bottom - r.top) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

class Win32Windowing;
Win32Windowing* g_windowing = nullptr;  // only one exists at a time

// ---- The drawing surface of one row.

class Win32Canvas : public Canvas {
 public:
  explicit Win32Canvas(HDC dc) : dc_(dc) {}
  void SetBrushColor(Color color) override { brush_ = ToColorRef(color); }
  void SetFontColor(Color color) override { font_color_ = ToColorRef(color); }
  void FillRect(const Rect& rect) override {
    const RECT r{rect.left, rect.top, rect.left + rect.width, rect.top + rect.height};
    SetDCBrushColor(dc_, brush_);
    ::FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  }
  void TextOut(int x, int y, std::string_view text) override {
    const std::wstring line = Widen(text);
    SetBkMode(dc_, OPAQUE);
    SetBkColor(dc_, brush_);
    SetTextColor(dc_, font_color_);
    ExtTextOutW(dc_, x, y, 0, nullptr, line.data(), static_cast<UINT>(line.size()), nullptr);
  }

 private:
  HDC dc_;
  COLORREF brush_ = RGB(255, 255, 255);
  COLORREF font_color_ = RGB(0, 0, 0);
};

// ---- Controls: a child window each, placed in layout pixels.

template <typename Interface>
class Win32ControlOf : public Interface {
 public:
  explicit Win32ControlOf(HWND window) : window_(window) {}
  HWND window() const { return window_; }

 private:
  HWND window_;
};

class Win32Label : public Win32ControlOf<Label> {
 public:
  Win32Label(HWND window, HFONT font, bool auto_size)
      : Win32ControlOf(window), font_(font), auto_size_(auto_size) {}
  void SetText(const std::string& text) override {
    text_ = text;
    const std::wstring wide = Widen(text);
    SetWindowTextW(window(), wide.c_str());
    if (!auto_size_) return;
    const MeasuringDc dc(window(), font_);
    SIZE size{};
    GetTextExtentPoint32W(dc.get(), wide.c_str(), static_cast<int>(wide.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.get(), &metrics);
    SetWindowPos(window(), nullptr, 0, 0, size.cx, metrics.tmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  std::string Text() const override { return text_; }

 private:
  HFONT font_;
  bool auto_size_;
  std::string text_;
};

// The one tooltip control of the main window, always on (it shows whether or
// not the window is the foreground one), one line per tip.
class Tooltips {
 public:
  explicit Tooltips(HWND owner) : owner_(owner) {
    tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, nullptr, nullptr);
  }
  // Shows `text` over `control`, or nothing when `text` is empty.
  void Set(HWND control, const std::string& text) {
    std::wstring wide = Widen(text);
    // Asked without a text buffer: the control would copy the tip's text
    // into one of any size.
    TTTOOLINFOW info = Info(control);
    const bool shown =
        SendMessageW(tips_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)) != 0;
    info = Info(control);
    info.lpszText = wide.data();
    if (wide.empty()) {
      if (shown) SendMessageW(tips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    } else if (shown) {
      SendMessageW(tips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    } else {
      SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
  }

 private:
  TTTOOLINFOW Info(HWND control) const {
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = owner_;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    return info;
  }
  HWND owner_;
  HWND tips_;
};

class Win32EditField : public Win32ControlOf<EditField> {
 public:
  Win32EditField(HWND window, Tooltips& tips) : Win32ControlOf(window), tips_(tips) {}
  void SetText(const std::string& text) override {
    text_ = text;
    SetWindowTextW(window(), Widen(text).c_str());
  }
  std::string Text() const override { return text_; }
  void SetHint(const std::string& text) override {
    hint_ = text;
    Update();
  }
  void SetShowHint(bool show) override {
    show_hint_ = show;
    Update();
  }

 private:
  void Update() { tips_.Set(window(), show_hint_ ? hint_ : std::string()); }
  Tooltips& tips_;
  std::string text_;
  std::string hint_;
  bool show_hint_ = false;
};

class Win32Button : public Win32ControlOf<Button> {
 public:
  using Win32ControlOf::Win32ControlOf;
  void SetEnabled(bool enabled) override { EnableWindow(window(), enabled ? TRUE : FALSE); }
  void SetOnClick(EventHandler handler) override { handler_ = std::move(handler); }
  const EventHandler& handler() const { return handler_; }

 private:
  EventHandler handler_;
};

class Win32ListBox : public Win32ControlOf<ListBox> {
 public:
  using Win32ControlOf::Win32ControlOf;
  void SetRows(ListRows rows) override {
    rows_ = std::move(rows);
    // The control holds no rows of its own, only their number; emptying it
    // first starts it again at its first row, with nothing selected.
    SendMessageW(window(), LB_RESETCONTENT, 0, 0);
    if (rows_.empty()) return;
    const LRESULT result = SendMessageW(window(), LB_SETCOUNT, rows_.size(), 0);
    if (result == LB_ERR || result == LB_ERRSPACE) throw std::bad_alloc();
  }
  const ListRows& Rows() const override { return rows_; }
  void SelectRow(std::size_t index) override {
    if (index >= rows_.size()) return;
    SendMessageW(window(), LB_SETCURSEL, index, 0);
  }
  void SetOnDrawItem(DrawItemHandler handler) override { handler_ = std::move(handler); }

  // Paints one row as the control asks: the handler draws it on a surface
  // clipped to the row with the control's font, then the focus rectangle.
  void Draw(const DRAWITEMSTRUCT& item, HFONT font) const {
    const RECT& r = item.rcItem;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;
    if (item.itemID == static_cast<UINT>(-1) || item.itemAction == ODA_FOCUS) {
      // Only the focus changed, or the box has no rows: the rectangle
      // inverts what it covers, so drawing it again takes it away.
      DrawFocusRect(item.hDC, &r);
      return;
    }
    const int saved = SaveDC(item.hDC);
    IntersectClipRect(item.hDC, r.left, r.top, r.right, r.bottom);
    SelectObject(item.hDC, font);
    if (handler_) {
      Win32Canvas canvas(item.hDC);
      handler_(canvas, item.itemID, Rect{r.left, r.top, r.right - r.left, r.bottom - r.top});
    }
    RestoreDC(item.hDC, saved);
    if (focused) DrawFocusRect(item.hDC, &r);
  }

 private:
  ListRows rows_;
  DrawItemHandler handler_;
};

class Win32ProgressBar : public Win32ControlOf<ProgressBar> {
 public:
  explicit Win32ProgressBar(HWND window) : Win32ControlOf(window) { Update(); }
  void SetMax(int maximum) override {
    max_ = maximum;
    Update();
  }
  void SetPosition(int position) override {
    position_ = position;
    Update();
  }

 private:
  void Update() {
    // The control keeps its position inside its range, and a range of 0 to
    // 0 shows nothing; a position above the maximum shows the bar full.
    const int top = std::max(max_, 1);
    const int shown = max_ <= 0 ? (position_ > max_ ? top : 0) : std::clamp(position_, 0, max_);
    SendMessageW(window(), PBM_SETRANGE32, 0, top);
    SendMessageW(window(), PBM_SETPOS, shown, 0);
  }
  int max_ = 100;
  int position_ = 0;
};

// A tool button never takes the keyboard focus: the focus that a click
// would give it goes back where it was, before the button has marked itself
// pressed, so the click itself goes on. It shows a hand over it.
LRESULT CALLBACK ToolButtonProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                UINT_PTR /*id*/, DWORD_PTR /*data*/) {
  switch (message) {
    case WM_SETFOCUS: {
      const auto previous = FromParam<HWND>(static_cast<LPARAM>(wparam));
      SetFocus(previous != nullptr ? previous : GetParent(window));
      return 0;
    }
    case WM_KILLFOCUS:
      return 0;  // it never had the focus
    case WM_SETCURSOR:
      if (LOWORD(lparam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

// ---- The main window.

class Win32Window : public Window {
 public:
  Win32Window(Win32Windowing& owner, const WindowSpec& spec, HWND window);
  ~Win32Window() override {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  Label& AddLabel(const std::string& name, const Rect& bounds, const std::string& text,
                  bool auto_size) override {
    HWND w = Create(name, WC_STATICW, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, bounds, -1);
    auto label = std::make_unique<Win32Label>(w, font_.get(), auto_size);
    label->SetText(text);
    return Keep(std::move(label));
  }
  EditField& AddEditField(const std::string& name, const Rect& bounds, int tab_order) override {
    HWND w = Create(name, WC_EDITW, ES_READONLY | ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE,
                    bounds, tab_order);
    return Keep(std::make_unique<Win32EditField>(w, tips_));
  }
  Button& AddToolButton(const std::string& name, const Rect& bounds,
                        const std::string& hint) override {
    HWND w = Create(name, WC_BUTTONW, BS_PUSHBUTTON, 0, bounds, -1);
    SetWindowSubclass(w, ToolButtonProc, 0, 0);
    tips_.Set(w, hint);
    return KeepButton(std::make_unique<Win32Button>(w));
  }
  Button& AddPushButton(const std::string& name, const Rect& bounds, const std::string& caption,
                        int tab_order) override {
    HWND w = Create(name, WC_BUTTONW, BS_PUSHBUTTON, 0, bounds, tab_order);
    SetWindowTextW(w, Widen(caption).c_str());
    return KeepButton(std::make_unique<Win32Button>(w));
  }
  ListBox& AddListBox(const std::string& name, const Rect& bounds, int row_height,
                      int tab_order) override {
    row_height_ = scale_(row_height);  // asked for while the control is made
    HWND w = Create(name, WC_LISTBOXW,
                    LBS_OWNERDRAWFIXED | LBS_NODATA | LBS_NOINTEGRALHEIGHT | WS_VSCROLL,
                    WS_EX_CLIENTEDGE, bounds, tab_order);
    SendMessageW(w, LB_SETITEMHEIGHT, 0, row_height_);
    auto box = std::make_unique<Win32ListBox>(w);
    list_boxes_[GetDlgCtrlID(w)] = box.get();
    return Keep(std::move(box));
  }
  ProgressBar& AddProgressBar(const std::string& name, const Rect& bounds) override {
    HWND w = Create(name, PROGRESS_CLASSW, 0, 0, bounds, -1);
    return Keep(std::make_unique<Win32ProgressBar>(w));
  }
  void SetOnClose(EventHandler handler) override { on_close_ = std::move(handler); }

  HWND window() const { return window_; }
  HWND Find(const std::string& name) const {
    const auto it = names_.find(name);
    return it == names_.end() ? nullptr : it->second;
  }

  // Brings the window up in the centre of the screen with the keyboard
  // focus in the first control of the tab chain.
  void Show() {
    CentreOn(window_, nullptr);
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    if (!tab_chain_.empty()) SetFocus(tab_chain_.begin()->second);
  }
  void Hide() { ShowWindow(window_, SW_HIDE); }

  // The window procedure's work for this window; the result of a message
  // that it leaves to the default procedure is empty.
  std::optional<LRESULT> Handle(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  HWND Create(const std::string& name, const wchar_t* window_class, DWORD style, DWORD ex_style,
              const Rect& bounds, int tab_order) {
    style |= WS_CHILD | WS_VISIBLE;
    if (tab_order >= 0) style |= WS_TABSTOP;
    const int id = next_id_++;
    HWND w = CreateWindowExW(ex_style, window_class, nullptr, style, scale_(bounds.left),
                             scale_(bounds.top), scale_(bounds.width), scale_(bounds.height),
                             window_, ControlId(id), GetModuleHandleW(nullptr), nullptr);
    if (w == nullptr) throw std::runtime_error("The window's control " + name + " was not made");
    SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    names_[name] = w;
    if (tab_order >= 0) {
      tab_chain_.emplace(tab_order, w);
      // The keyboard's tab chain follows the order of the child windows.
      HWND previous = HWND_TOP;
      for (const auto& [order, next] : tab_chain_) {
        SetWindowPos(next, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = next;
      }
    }
    return w;
  }
  template <typename T>
  T& Keep(std::unique_ptr<T> control) {
    T& ref = *control;
    controls_.push_back(std::move(control));
    return ref;
  }
  Button& KeepButton(std::unique_ptr<Win32Button> button) {
    buttons_[GetDlgCtrlID(button->window())] = button.get();
    return Keep(std::move(button));
  }

  Win32Windowing& owner_;
  HWND window_;
  Scale scale_;
  UniqueFont font_;
  Tooltips tips_;
  int next_id_ = kFirstControlId;
  int row_height_ = 0;
  HWND focus_ = nullptr;  // the control to give the focus back to
  EventHandler on_close_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::map<int, Win32Button*> buttons_;
  std::map<int, Win32ListBox*> list_boxes_;
  std::map<std::string, HWND> names_;
  std::multimap<int, HWND> tab_chain_;
};

// ---- Message boxes: a small dialog of our own, so that Esc, Alt+F4 and the
// close box answer Cancel on every system, also on a box with only OK.

struct BoxSpec {
  std::wstring caption;
  std::wstring text;
  BoxIcon icon;
  BoxButtons buttons;
  HWND owner;
};

class BoxDialog {
 public:
  explicit BoxDialog(const BoxSpec& spec) : spec_(spec) {}

  int Show() {
    // An empty template: the dialog lays out its controls for its text.
    struct alignas(DWORD) Template {
      DLGTEMPLATE dialog;
      WORD menu, window_class, title;
    } box{};
    box.dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;
    if (spec_.owner == nullptr) box.dialog.dwExtendedStyle = WS_EX_APPWINDOW;
    const INT_PTR answer = DialogBoxIndirectParamW(
        GetModuleHandleW(nullptr), &box.dialog, spec_.owner, &Proc, reinterpret_cast<LPARAM>(this));
    return answer == IDOK ? kAnswerOk : kAnswerCancel;
  }

 private:
  static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_INITDIALOG:
        try {
          FromParam<BoxDialog*>(lparam)->Lay(dialog);
        } catch (...) {
          EndDialog(dialog, IDCANCEL);
        }
        return FALSE;  // the focus is set
      case WM_COMMAND:
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
          EndDialog(dialog, LOWORD(wparam));
          return TRUE;
        }
        return FALSE;
      case WM_CLOSE:  // the close box and Alt+F4
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      default:
        return FALSE;
    }
  }

  void Lay(HWND dialog) {
    const Scale scale;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    font_.reset(CreateFontIndirectW(&metrics.lfMessageFont));
    SetWindowTextW(dialog, spec_.caption.c_str());

    const int margin = scale(12);
    const int gap = scale(8);
    const int button_width = scale(75);
    const int button_height = scale(23);
    const bool has_icon = spec_.icon != BoxIcon::kNone;
    const int icon_size = has_icon ? GetSystemMetrics(SM_CXICON) : 0;

    // The text wraps at words, and a long path without blanks where it must.
    constexpr UINT kTextFormat = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT text{0, 0, std::max<LONG>(scale(200), (work.right - work.left) * 5 / 8), 0};
    {
      const MeasuringDc dc(dialog, font_.get());
      DrawTextW(dc.get(), spec_.text.c_str(), static_cast<int>(spec_.text.size()), &text,
                kTextFormat | DT_CALCRECT);
    }
    const int buttons = spec_.buttons == BoxButtons::kOkCancel ? 2 : 1;
    const int buttons_width = buttons * button_width + (buttons - 1) * scale(6);
    const int text_left = margin + (has_icon ? icon_size + margin : 0);
    const int body_height = std::max<int>(icon_size, text.bottom);
    const int width = std::max<int>(text_left + text.right + margin, buttons_width + 2 * margin);
    const int height = margin + body_height + margin + button_height + gap;

    const auto child = [&](const wchar_t* window_class, const wchar_t* title, DWORD style, int id,
                           int x, int y, int w, int h) {
      HWND c = CreateWindowExW(0, window_class, title, WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                               dialog, ControlId(id), GetModuleHandleW(nullptr), nullptr);
      SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
      return c;
    };
    if (has_icon) {
      HWND icon = child(WC_STATICW, nullptr, SS_ICON, -1, margin, margin, icon_size, icon_size);
      SendMessageW(icon, STM_SETICON,
                   reinterpret_cast<WPARAM>(LoadIconW(
                       nullptr, spec_.icon == BoxIcon::kError ? IDI_ERROR : IDI_INFORMATION)),
                   0);
    }
    child(WC_STATICW, spec_.text.c_str(), SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, -1, text_left,
          margin + (body_height - text.bottom) / 2, text.right, text.bottom);
    int x = width - margin - buttons_width;
    const int y = height - gap - button_height;
    HWND ok = child(WC_BUTTONW, L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, x, y,
                    button_width, button_height);
    if (buttons == 2) {
      x += button_width + scale(6);
      child(WC_BUTTONW, L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, x, y, button_width,
            button_height);
    }
    SendMessageW(dialog, DM_SETDEFID, IDOK, 0);

    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CentreOn(dialog, spec_.owner);
    SetFocus(ok);
    if (has_icon) MessageBeep(spec_.icon == BoxIcon::kError ? MB_ICONHAND : MB_ICONASTERISK);
  }

  const BoxSpec& spec_;
  UniqueFont font_;
};

// ---- The folder chooser.

struct ChooserStart {
  std::wstring folder;  // empty: nothing selected
  HWND owner;
};

int CALLBACK ChooserCallback(HWND dialog, UINT message, LPARAM /*lparam*/, LPARAM data) {
  if (message != BFFM_INITIALIZED) return 0;
  const auto* start = FromParam<const ChooserStart*>(data);
  CentreOn(dialog, start->owner);
  if (!start->folder.empty()) {
    // Asked twice: under Wine, on a loaded machine, the first request can stop
    // at a folder on the way whose subfolders the tree is listing for the first
    // time; the second finds them listed. Where the first request worked, the
    // second selects the same folder again.
    for (int request = 0; request < 2; ++request) {
      SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                   reinterpret_cast<LPARAM>(start->folder.c_str()));
    }
  }
  return 0;
}

// "D:\Music\" gives "D:\Music"; a drive's root keeps its backslash.
std::wstring WithoutTrailingBackslash(std::wstring path) {
  const bool drive_root = path.size() == 3 && path[1] == L':' && path[2] == L'\\';
  while (!drive_root && path.size() > 1 && path.back() == L'\\') path.pop_back();
  return path;
}

// ---- The windowing.

class Win32Windowing : public Windowing {
 public:
  Win32Windowing() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS;
    InitCommonControlsEx(&controls);
    // The folder chooser's new style needs OLE on this thread.
    ole_ = SUCCEEDED(OleInitialize(nullptr));
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &WindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(1));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    window_class.lpszClassName = kMainClass;
    RegisterClassExW(&window_class);
    g_windowing = this;
  }
  ~Win32Windowing() override {
    window_.reset();
    UnregisterClassW(kMainClass, GetModuleHandleW(nullptr));
    if (ole_) OleUninitialize();
    g_windowing = nullptr;
  }
  Win32Windowing(const Win32Windowing&) = delete;
  Win32Windowing& operator=(const Win32Windowing&) = delete;

  Window& CreateMainWindow(const WindowSpec& spec) override {
    const Scale scale;
    constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    constexpr DWORD kExStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
    RECT frame{0, 0, scale(spec.client_width), scale(spec.client_height)};
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    HWND w =
        CreateWindowExW(kExStyle, kMainClass, Widen(spec.caption).c_str(), kStyle, CW_USEDEFAULT,
                        CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                        nullptr, GetModuleHandleW(nullptr), nullptr);
    if (w == nullptr) throw std::runtime_error("The main window was not made");
    window_ = std::make_unique<Win32Window>(*this, spec, w);
    return *window_;
  }

  int Run() override {
    window_->Show();
    if (quit_requested_) {
      PumpAll();
      window_->Hide();
      return 0;
    }
    MSG message;
    while (!(quit_requested_ && depth_ == 0)) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0 || got == -1) break;
      Deliver(message);
    }
    window_->Hide();
    return 0;
  }

  void Pump() override { PumpAll(); }

  void RequestQuit() override { quit_requested_ = true; }

  void Halt() override { std::exit(0); }

  int ShowBox(const std::string& caption, const std::string& text, BoxIcon icon,
              BoxButtons buttons) override {
    // Before the main window is shown a box stands on its own, centred on
    // the screen; afterwards it is modal to the window, on its monitor.
    HWND owner = window_ != nullptr && IsWindowVisible(window_->window()) != FALSE
                     ? window_->window()
                     : nullptr;
    const BoxSpec spec{Widen(caption), Widen(text), icon, buttons, owner};
    return BoxDialog(spec).Show();
  }

  std::optional<std::string> ChooseFolder(const std::string& prompt,
                                          const std::string& start) override {
    const std::wstring title = Widen(prompt);
    const ChooserStart from{start.empty() ? std::wstring() : WithoutTrailingBackslash(Widen(start)),
                            window_ != nullptr ? window_->window() : nullptr};
    BROWSEINFOW info{};
    info.hwndOwner = from.owner;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
    info.lpfn = &ChooserCallback;
    info.lParam = reinterpret_cast<LPARAM>(&from);
    const UniquePidl chosen(SHBrowseForFolderW(&info));
    if (!chosen) return std::nullopt;
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(chosen.get(), path) == FALSE) return std::nullopt;
    return Narrow(WithoutTrailingBackslash(path));
  }

  // Runs a handler as an event of the window; a requested quit waits until
  // no handler is running.
  void Dispatch(const EventHandler& handler) {
    // Counted down also when the handler throws, or no quit would ever come.
    struct Depth {
      int& depth;
      explicit Depth(int& d) : depth(++d) {}
      Depth(const Depth&) = delete;
      Depth& operator=(const Depth&) = delete;
      ~Depth() { --depth; }
    } const depth(depth_);
    handler();
  }
  bool InHandler() const { return depth_ > 0; }

  // Reports an exception that escaped the window's own code, once at a time:
  // a failing paint under the box must not open a box per paint.
  void Report(const char* what) noexcept {
    if (reporting_) return;
    reporting_ = true;
    try {
      ShowErrorBox(*this, ApplicationTitle(ProgramFilePath()), what);
    } catch (...) {  // nothing more can be shown
    }
    reporting_ = false;
  }

  Win32Window* window() const { return window_.get(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Win32Windowing* self = g_windowing;
    if (self != nullptr && self->window_ != nullptr && self->window_->window() == window) {
      try {
        if (const std::optional<LRESULT> result = self->window_->Handle(message, wparam, lparam)) {
          return *result;
        }
      } catch (const std::exception& e) {
        self->Report(e.what());
        return 0;
      } catch (...) {
        self->Report("Unknown error");
        return 0;
      }
    } else if (message == WM_CLOSE) {
      return 0;  // made, not yet ours: the main window is never destroyed by a close
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  void Deliver(MSG& message) {
    if (window_ != nullptr && IsDialogMessageW(window_->window(), &message) != FALSE) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  void PumpAll() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
      if (message.message == WM_QUIT) {
        RequestQuit();
        break;
      }
      Deliver(message);
    }
  }

  std::unique_ptr<Win32Window> window_;
  int depth_ = 0;
  bool quit_requested_ = false;
  bool reporting_ = false;
  bool ole_ = false;
};

Win32Window::Win32Window(Win32Windowing& owner, const WindowSpec& spec, HWND window)
    : owner_(owner),
      window_(window),
      font_(MakeFont(spec.font_family, spec.font_points, scale_.dpi())),
      tips_(window) {
  SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
}

std::optional<LRESULT> Win32Window::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND: {
      if (lparam == 0 || HIWORD(wparam) != BN_CLICKED) return std::nullopt;
      const auto it = buttons_.find(LOWORD(wparam));
      if (it != buttons_.end() && it->second->handler()) owner_.Dispatch(it->second->handler());
      return 0;
    }
    case WM_MEASUREITEM: {
      auto& item = *FromParam<MEASUREITEMSTRUCT*>(lparam);
      if (item.CtlType != ODT_LISTBOX) return std::nullopt;
      item.itemHeight = static_cast<UINT>(row_height_);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto& item = *FromParam<const DRAWITEMSTRUCT*>(lparam);
      const auto it = list_boxes_.find(static_cast<int>(item.CtlID));
      if (item.CtlType != ODT_LISTBOX || it == list_boxes_.end()) return std::nullopt;
      it->second->Draw(item, font_.get());
      return TRUE;
    }
    case WM_CLOSE:
      // Closed in the middle of a handler (a run pumping events), the window
      // stays until that handler has finished; the quit then ends the program.
      owner_.Dispatch([this] {
        if (on_close_) on_close_();
        owner_.RequestQuit();
      });
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus) != FALSE) focus_ = focus;
      }
      return std::nullopt;
    case WM_SETFOCUS:
      if (focus_ != nullptr && IsWindow(focus_) != FALSE) SetFocus(focus_);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // Windows shuts down or the user logs off: the program ends here,
      // without its close handler, so the settings file is not written.
      if (wparam != FALSE) owner_.Halt();
      return 0;
    default:
      return std::nullopt;
  }
}

}  // namespace

HWND Win32MainWindow() {
  return g_windowing != nullptr && g_windowing->window() != nullptr
             ? g_windowing->window()->window()
             : nullptr;
}

HWND Win32Control(const std::string& name) {
  return g_windowing != nullptr && g_windowing->window() != nullptr
             ? g_windowing->window()->Find(name)
             : nullptr;
}

std::unique_ptr<Windowing> CreateNativeWindowing(int& /*argc*/, char** /*argv*/) {
  return std::make_unique<Win32Windowing>();
}

}  // namespace korvane::ui
