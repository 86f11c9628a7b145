// One frame's own settings, as a host renders different frames of a composition at once: the
// frame's time and the parameter values it holds whatever the store says. The render road
// makes them the calling thread's for the whole frame (pre-render and render); the host's input
// records then carry the frame's time, and checkout_param answers the frame's values.
//
//   FrameOptions frame;                           // RenderRoad.h
//   frame.settings.time = 45;                     // in host.settings.timeScale units
//   frame.settings.values[2] = radial;            // "Shadow Type", at every time of this frame
//   road.RenderFrames({frame, other, ...}, 8);
#pragma once

#include <map>
#include <optional>

#include "hostapi/HostAPI.h"

struct FrameSettings {
    std::optional<A_long> time;               // unset: host.settings.currentTime
    std::map<int, PF_ParamDefUnion> values;   // by position, in the host's representation

    // The settings of the frame running on the calling thread; null outside a frame.
    static const FrameSettings *OnThisThread();

    // Makes settings the calling thread's until the scope ends.
    class Scope {
    public:
        explicit Scope(const FrameSettings &settings);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        const FrameSettings *outer;
    };
};
