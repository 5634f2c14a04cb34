#pragma once

namespace kestrune {

// How the machine page's frames reach a window. The engine composites each frame in memory and
// hands it over as a picture, which the web view paints with the rest of the window; nothing of
// the window is composited through OpenGL. A window composited through OpenGL shows black where
// it has grown until its next full frame, which on software GL at twice the scale takes seconds;
// a window painted in memory shows its own colour there. The page still draws with WebGL.
namespace MachineWebEngine {

// Before the application object is made, once per process: the page's URL scheme, the shared GL
// contexts, and the engine's flags (WebGL on software GL too, frames composited in memory).
void prepare();

// After a page's profile is made and before its web view: the engine then runs, and if it was
// started to composite in memory (its flags say so), web views paint its pictures. Idempotent.
void followEngine();

} // namespace MachineWebEngine
} // namespace kestrune
