// Prints the GL renderer that a device draws with ("renderer: <GL_RENDERER>,
// OpenGL <GL_VERSION>"), so that a test run's log shows which driver drew;
// exits with 1, saying why, when no device can be made.
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>

#include "platform/gfx/d3d11.h"
#include "platform/system/large_stack.h"

int main()
{
    int status = 1;
    platform::RunWithLargeStack([&] {
        ID3D11Device* device = nullptr;
        ID3D11DeviceContext* context = nullptr;
        if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                     &device, nullptr, &context))) {
            std::fprintf(stderr, "renderer: no OpenGL 4.5 device: D3D11CreateDevice failed\n");
            return;
        }
        // The device's context is current on this thread.
        const GLubyte* renderer = glGetString(GL_RENDERER);
        const GLubyte* version = glGetString(GL_VERSION);
        std::printf("renderer: %s, OpenGL %s\n", renderer ? reinterpret_cast<const char*>(renderer) : "(none)",
                    version ? reinterpret_cast<const char*>(version) : "(none)");
        context->Release();
        device->Release();
        status = 0;
    });
    std::fflush(stdout);
    std::exit(status);
}
