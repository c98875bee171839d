#pragma once

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace brevane::Xcb {

// xcb hands out replies and errors allocated with malloc; the caller frees them.
struct FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};

template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Takes a reply, dropping the error that comes instead of it when the window
// has gone in the meantime (or never existed).
template<typename T, typename Cookie>
Reply<T> take(xcb_connection_t *connection, T *(*reply)(xcb_connection_t *, Cookie, xcb_generic_error_t **),
    Cookie cookie)
{
    xcb_generic_error_t *error = nullptr;
    Reply<T> result(reply(connection, cookie, &error));
    std::free(error);
    return result;
}

} // namespace brevane::Xcb
