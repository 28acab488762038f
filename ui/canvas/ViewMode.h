#pragma once

/** How the canvas looks at the room: the whole room from above at an angle, or its front wall. */
enum class ViewMode : int
{
    Isometric = 0,
    Front = 1
};
