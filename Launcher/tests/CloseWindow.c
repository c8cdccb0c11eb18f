/* Usage: kalto-close-window [--place] <window id>
 * Sends the window the WM_DELETE_WINDOW request a window manager sends when the user closes it; with
 * --place, moves it to the screen's top left corner instead, as a window manager places a window that
 * fills the screen (a bare X server places nothing).
 * Exits 0 when the request was sent, 1 otherwise. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv)
{
    int const place = argc == 3 && strcmp(argv[1], "--place") == 0;
    if (argc != 2 + place)
    {
        fprintf(stderr, "usage: %s [--place] <window id>\n", argv[0]);
        return 1;
    }
    char const* text = argv[1 + place];
    char* end = NULL;
    unsigned long const id = strtoul(text, &end, 0);
    if (end == text || *end != '\0' || id == 0)
    {
        fprintf(stderr, "%s: not a window id: %s\n", argv[0], text);
        return 1;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL)
    {
        fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    if (place)
    {
        XMoveWindow(display, (Window)id, 0, 0);
        XSync(display, False);
        XCloseDisplay(display);
        return 0;
    }
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window)id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    Status const sent = XSendEvent(display, (Window)id, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0 ? 0 : 1;
}
