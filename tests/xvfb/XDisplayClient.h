#pragma once

// A client of the test's X display of its own (xcb), beside the program's
// connection: what a window manager and a keyboard would send. Every request
// is checked with a round trip, so the server has handed its events to the
// program by the time a call returns. Link xcb and xcb-xtest.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdlib>

class XDisplayClient
{
public:
    XDisplayClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_protocols = atom("WM_PROTOCOLS");
        m_deleteWindow = atom("WM_DELETE_WINDOW");
        readKeyboard();
    }
    ~XDisplayClient() { xcb_disconnect(m_connection); }
    XDisplayClient(const XDisplayClient&) = delete;
    XDisplayClient& operator=(const XDisplayClient&) = delete;

    bool valid() const
    {
        return !xcb_connection_has_error(m_connection) && m_protocols && m_deleteWindow && !m_keycodes.isEmpty();
    }

    // The window manager's close of a top-level window, as its title bar's
    // close button sends it (WM_PROTOCOLS / WM_DELETE_WINDOW).
    bool closeWindow(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_protocols;
        event.data.data32[0] = m_deleteWindow;
        event.data.data32[1] = XCB_CURRENT_TIME;
        return checked(xcb_send_event_checked(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                              reinterpret_cast<const char*>(&event)));
    }

    // Gives `window` the keyboard, as a window manager does on a click.
    bool focus(xcb_window_t window)
    {
        return checked(xcb_set_input_focus_checked(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window,
                                                   XCB_CURRENT_TIME));
    }

    // Types `text` (small letters and digits) on the keyboard (XTEST): a
    // press and a release per character, to the window with the focus.
    bool type(const QString& text)
    {
        for (const QChar c : text) {
            const xcb_keycode_t code = m_keycodes.value(c.unicode());
            if (code == 0)
                return false;
            for (const uint8_t kind : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
                if (!checked(xcb_test_fake_input_checked(m_connection, kind, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                                                         0)))
                    return false;
            }
        }
        return true;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    // The key of each small letter and digit, unshifted.
    void readKeyboard()
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, xcb_keycode_t(first), uint8_t(count)), nullptr);
        if (!reply)
            return;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        for (int i = 0; i < count; ++i) {
            const xcb_keysym_t sym = syms[i * reply->keysyms_per_keycode];
            if (((sym >= '0' && sym <= '9') || (sym >= 'a' && sym <= 'z')) && !m_keycodes.contains(ushort(sym)))
                m_keycodes.insert(ushort(sym), xcb_keycode_t(first + i));
        }
        std::free(reply);
    }

    bool checked(xcb_void_cookie_t cookie)
    {
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return error == nullptr;
    }

    xcb_connection_t* m_connection;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_deleteWindow = XCB_ATOM_NONE;
    QHash<ushort, xcb_keycode_t> m_keycodes;
};
