// The host's parameters: the definitions the effect adds at set-up, each parameter's value
// and keyframes, checkouts with accounting, and the parameter array that goes with
// PF_Cmd_UPDATE_PARAMS_UI. Installs host.interact's add_param, checkout_param, checkin_param.
//
// Setting values in a test (always in the host's own representation: popups 1-based item
// numbers, angles and points 16.16 fixed, float sliders in their own units, percent 0 to 100):
//
//   ParamStore &store = host.Get<ParamStore>();
//   store.SetupParams();                      // PARAMS_SETUP, then UPDATE_PARAMS_UI
//   store.SetFloat(5, 40.0);                  // "Distance" = 40 at every time
//   store.SetPopup(2, 3);                     // "Shadow Type" = Radial
//   store.SetAngle(3, 495.0);                 // degrees, stored as 495 * 65536
//   store.SetPoint(4, 10.5, 20.0);            // pixels, stored 16.16
//   store.SetColor(7, PF_Pixel{255, 255, 0, 0});
//   PF_ParamDefUnion v = store.Definition(5).u; v.fs_d.value = 40; store.SetValue(5, v);
//
// Each Set* replaces the value at every time (removing keyframes) and, when a module is loaded
// or host.entryOverride is set, sends PF_Cmd_UPDATE_PARAMS_UI and returns the effect's code.
// Keyframes: AddKeyframe(position, time, scale, value) with time/scale in seconds, e.g.
//   store.AddKeyframe(5, 0, 30, v0); store.AddKeyframe(5, 30, 30, v1);
// Float sliders, angles, points and colours are interpolated linearly between keyframes and
// held before the first and after the last; popups hold the last keyframe at or before the time.
// A parameter flagged PF_ParamFlag_CANNOT_TIME_VARY refuses keyframes (PF_Err_BAD_CALLBACK_PARAM).
// A frame rendered with values of its own (FrameSettings.h) gets them from checkout_param at
// every time, on its own thread only; the store's values stay as they are.
//
// Faults: "add_param" (the Nth call fails: Fail("add_param", code, N, 1)), "checkout_param",
// "checkin_param", and the same at one position: "checkout_param@10", "checkin_param@10".
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "FrameSettings.h"
#include "Host.h"

class ParamStore : public HostComponent {
public:
    explicit ParamStore(Host &host);
    ~ParamStore() override;
    void ReportLeaks(std::vector<std::string> &leaks) const override;

    // Sends PF_Cmd_PARAMS_SETUP (the host first sets num_params to 1, the input layer), then,
    // on success, PF_Cmd_UPDATE_PARAMS_UI. Returns the first non-zero code. Throws
    // std::runtime_error when the effect's reported count disagrees with what it added.
    PF_Err SetupParams();
    // Back to the input layer alone.
    void Reset();

    // Types that carry a value: float sliders, popups, angles, points and the colour.
    static bool HasValue(PF_ParamType type);
    // A user's degrees or pixels as 16.16 fixed point, rounded; throws std::out_of_range
    // when it does not fit.
    static PF_Fixed ToFixed(double v);

    int Count() const;  // definitions, the input layer at position 0 included
    // As added, value = default; ui_flags and the twirly bit as PF_UpdateParamUI last set them.
    PF_ParamDef Definition(int position) const;
    std::string GroupOf(int position) const;     // innermost open group, "" at the top
    std::vector<std::string> PopupItems(int position) const;

    // Values (see the top of this file).
    PF_Err SetValue(int position, const PF_ParamDefUnion &value);
    void StoreValue(int position, const PF_ParamDefUnion &value);  // sends nothing
    PF_Err AddKeyframe(int position, A_long time, A_u_long scale, const PF_ParamDefUnion &value);
    PF_Err SetFloat(int position, double value);
    PF_Err SetPopup(int position, A_long item);
    PF_Err SetAngle(int position, double degrees);
    PF_Err SetPoint(int position, double x, double y);
    PF_Err SetColor(int position, PF_Pixel color);
    PF_ParamDef ValueAt(int position, A_long time, A_u_long scale) const;
    // Throws std::invalid_argument when a frame's own values name a position without a value.
    void CheckFrameValues(const FrameSettings &settings) const;

    // The array the host hands with PF_Cmd_UPDATE_PARAMS_UI, values at settings.currentTime;
    // valid until the next call.
    PF_ParamDef **Params();
    // The definition at `position` in the array Params() last handed out; false before any.
    bool Handed(int position, PF_ParamDef &def) const;
    PF_Err SendUpdateParamsUI();
    // After values changed through StoreValue: sends the update when a module can take it.
    PF_Err ParamsChanged();
    // PF_UpdateParamUI: the control's new ui_flags and twirly bit, shown in later arrays.
    void ApplyUiUpdate(int position, PF_ParamUIFlags uiFlags, bool collapsed);

    struct Event {
        enum Kind { Checkout, Checkin } kind;
        int position;
        A_long time;
        A_long step;
        A_u_long scale;
    };
    std::vector<Event> Events() const;
    void ClearEvents();
    int OutstandingCheckouts() const;
    // Check-ins the host refused (a fault); each released its checkout and is reported.
    int RefusedCheckins() const;

private:
    struct Keyframe {
        A_long time;
        A_u_long scale;
        PF_ParamDefUnion value;
    };
    struct Param {
        PF_ParamDef def;
        std::string items;  // the host's own copy of a popup's item string
        std::string group;
        PF_ParamDefUnion value;  // when there are no keyframes
        std::vector<Keyframe> keys;
    };

    static PF_Err AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
    static PF_Err CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                                A_long time_step, A_u_long time_scale, PF_ParamDef *param);
    static PF_Err CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef *param);
    static ParamStore *StoreOf(PF_ProgPtr effect_ref);

    PF_Err Add(PF_ParamIndex index, const PF_ParamDef &def);
    PF_Err Checkout(PF_ParamIndex index, A_long time, A_long step, A_u_long scale, PF_ParamDef *out);
    PF_Err Checkin(PF_ParamDef *param);
    PF_ParamDef ValueAtLocked(const Param &p, A_long time, A_u_long scale) const;
    const Param &At(int position) const;

    Host &host;
    mutable std::mutex mutex;
    std::vector<Param> params;
    std::vector<std::string> openGroups;
    std::map<const PF_ParamDef *, int> checkedOut;
    std::vector<Event> events;
    std::vector<int> refusedCheckins;  // positions, in order
    std::vector<PF_ParamDef> current;
    std::vector<PF_ParamDef *> currentPtrs;
};
