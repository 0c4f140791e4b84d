#include "platform/x11/X11Properties.h"

namespace orvane::platform::x11 {

std::vector<unsigned long> longProperty(Display* display, Window window, Atom property, Atom type, long limit)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, limit, False, type, &actualType, &format,
                                          &count, &remaining, &data);
    std::vector<unsigned long> items;
    if (status == Success && actualType == type && format == 32 && data) {
        // Xlib hands 32-bit items out as longs.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data) XFree(data);
    return items;
}

std::optional<unsigned long> firstLongProperty(Display* display, Window window, Atom property, Atom type)
{
    const auto items = longProperty(display, window, property, type, 1);
    if (items.empty()) return std::nullopt;
    return items.front();
}

Window topLevelOf(Display* display, Window root, Window window)
{
    while (window != None && window != root) {
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) return None;
        if (children) XFree(children);
        if (parent == root) return window;
        window = parent;
    }
    return None;
}

} // namespace orvane::platform::x11
