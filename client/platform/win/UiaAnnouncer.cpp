// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/UiaAnnouncer.h"

#include <QAccessible>

#include <iterator>

#include <windows.h>

#include <ole2.h>
#include <uiautomationcore.h>

namespace velmora {

namespace {

// Values from the UI Automation headers that this compiler's copies lack (or declare in a form
// C++ cannot read).
enum : int {
    notificationKindOther = 4,
    notificationProcessingAll = 2,
};
constexpr HRESULT elementNotAvailable = static_cast<HRESULT>(0x80040201);

using RaiseNotification = HRESULT(WINAPI*)(IRawElementProviderSimple*, int, int, BSTR, BSTR);
using HostProviderFromHwnd = HRESULT(WINAPI*)(HWND, IRawElementProviderSimple**);
using AllocString = BSTR(WINAPI*)(const OLECHAR*, UINT);
using FreeString = void(WINAPI*)(BSTR);

template <typename F> F resolve(HMODULE module, const char* name)
{
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
}

} // namespace

// UI Automation's raising functions, loaded at run time: the notification function exists only
// from Windows 10 1709 on, and nothing else of the client needs these libraries at link time.
struct UiaFunctions
{
    RaiseNotification raiseNotification = nullptr;
    HostProviderFromHwnd hostProviderFromHwnd = nullptr;
    AllocString allocString = nullptr;
    FreeString freeString = nullptr;

    bool complete() const
    {
        return raiseNotification && hostProviderFromHwnd && allocString && freeString;
    }

    // Null when any of them is missing. The libraries stay loaded for the life of the process,
    // since the screen reader may call back into providers at any time.
    static const UiaFunctions* load()
    {
        static const UiaFunctions functions = [] {
            UiaFunctions f;
            HMODULE uia = LoadLibraryW(L"uiautomationcore.dll");
            HMODULE ole = LoadLibraryW(L"oleaut32.dll");
            f.raiseNotification = resolve<RaiseNotification>(uia, "UiaRaiseNotificationEvent");
            f.hostProviderFromHwnd = resolve<HostProviderFromHwnd>(uia, "UiaHostProviderFromHwnd");
            f.allocString = resolve<AllocString>(ole, "SysAllocStringLen");
            f.freeString = resolve<FreeString>(ole, "SysFreeString");
            return f;
        }();
        return functions.complete() ? &functions : nullptr;
    }
};

// The provider announcements are raised from. It has no properties and no patterns of its own
// and is hosted on the main window, so to a screen reader the notification comes from the
// window itself. It keeps only the window handle, so a late call after the window is gone
// fails cleanly.
class NotificationSource final : public IRawElementProviderSimple
{
public:
    NotificationSource(HWND window, HostProviderFromHwnd hostProviderFromHwnd)
        : window_(window), hostProviderFromHwnd_(hostProviderFromHwnd)
    {}

    HWND window() const { return window_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, __uuidof(IUnknown)) ||
            IsEqualIID(iid, __uuidof(IRawElementProviderSimple))) {
            *object = static_cast<IRawElementProviderSimple*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override
    {
        if (!options)
            return E_INVALIDARG;
        // Called on the UI thread through COM, like Qt's own providers.
        *options = static_cast<ProviderOptions>(ProviderOptions_ServerSideProvider |
                                                ProviderOptions_UseComThreading);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID, IUnknown** pattern) override
    {
        if (!pattern)
            return E_INVALIDARG;
        *pattern = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID, VARIANT* value) override
    {
        if (!value)
            return E_INVALIDARG;
        // Empty: every property is the window's own.
        value->vt = VT_EMPTY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** host) override
    {
        if (!host)
            return E_INVALIDARG;
        *host = nullptr;
        if (!IsWindow(window_))
            return elementNotAvailable;
        return hostProviderFromHwnd_(window_, host);
    }

private:
    ~NotificationSource() = default;

    HWND window_;
    HostProviderFromHwnd hostProviderFromHwnd_;
    LONG references_ = 1;
};

UiaAnnouncer::UiaAnnouncer(QWidget* window)
    : window_(window), board_(window), uia_(UiaFunctions::load())
{
    if (QStatusBar* bar = board_.bar()) {
        // The object Qt's bridge raises its notifications on when ours cannot be raised.
        target_ = new QWidget(bar);
        target_->setObjectName(QStringLiteral("velmora_announcement"));
        target_->setFocusPolicy(Qt::NoFocus);
    }
}

UiaAnnouncer::~UiaAnnouncer()
{
    if (source_)
        source_->Release();
}

void UiaAnnouncer::announce(const QString& text)
{
    if (text.isEmpty())
        return;
    if (!raiseFromOwnSource(text))
        raiseThroughQt(text);
}

bool UiaAnnouncer::raiseFromOwnSource(const QString& text)
{
    if (!uia_ || !window_)
        return false;
    // The native window exists once the window has been shown; asking for it earlier would
    // create it before its time.
    const auto handle = reinterpret_cast<HWND>(window_->window()->internalWinId());
    if (!handle)
        return false;
    if (source_ && source_->window() != handle) {
        source_->Release();
        source_ = nullptr;
    }
    if (!source_)
        source_ = new NotificationSource(handle, uia_->hostProviderFromHwnd);

    BSTR display = uia_->allocString(reinterpret_cast<const OLECHAR*>(text.utf16()),
                                     static_cast<UINT>(text.size()));
    static constexpr wchar_t activityId[] = L"velmora.announcement";
    BSTR activity = uia_->allocString(activityId, std::size(activityId) - 1);
    HRESULT result = E_OUTOFMEMORY;
    if (display && activity)
        result = uia_->raiseNotification(source_, notificationKindOther, notificationProcessingAll,
                                         display, activity);
    uia_->freeString(display);
    uia_->freeString(activity);
    return SUCCEEDED(result);
}

void UiaAnnouncer::raiseThroughQt(const QString& text)
{
    if (!target_)
        return;
    // A string value change is what Qt's bridge turns into a notification.
    QAccessibleValueChangeEvent changed(target_.data(), text);
    QAccessible::updateAccessibility(&changed);
}

std::unique_ptr<Announcer> makePlatformAnnouncer(QWidget* window)
{
    return std::make_unique<UiaAnnouncer>(window);
}

} // namespace velmora
