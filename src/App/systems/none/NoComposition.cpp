// Where no X11 backend was built, windows are left as they are made.
#include "systems/WindowComposition.h"

namespace WindowComposition {
namespace Platform {

bool compositingManagerRunning()
{
    return true;
}

} // namespace Platform
} // namespace WindowComposition
