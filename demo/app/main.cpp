// CorvanOmnelDemo: a page per attached scanner, fed and shown through the device API.
#include "app/CorvanDemoApp.h"

int main(int argc, char** argv) {
    demo::CCorvanDemoApp app(argc, argv);
    return app.Run();
}
