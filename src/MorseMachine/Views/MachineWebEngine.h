#pragma once

namespace kestrune {

// How the machine page's frames reach a window. The engine composites each frame in memory and
// hands it over as a picture, which the web view paints with the rest of the window; nothing of
// the window is composited through OpenGL. A window composited through OpenGL shows black where
// it has grown until its next full frame, which on software GL at twice the scale takes seconds;
// a window painted in memory shows its own colour there. The page still draws with WebGL.
//
// The start-up order, each step before the next:
//  1. prepare(), once per process, before the application object is made: the page's URL
//     scheme, the shared GL contexts, and the engine's flags (WebGL on software GL too, frames
//     composited in memory).
//  2. The first page profile is made: the engine starts and reads its flags, once.
//  3. followEngine(), before the first web view: Qt Quick takes the backend the engine's
//     flags call for, as it takes its backend with its first scene and the engine keeps OpenGL
//     for WebGL only while Qt Quick uses it at its start.
//  4. Web views.
// Main thread only.
namespace MachineWebEngine {

// Step 1.
void prepare();

// Step 3, after each page profile is made and before its web view; idempotent. Frames
// composited on the GPU could not be painted, so web views paint the engine's pictures when
// prepare() asked for frames composited in memory.
void followEngine();

} // namespace MachineWebEngine
} // namespace kestrune
