/*
 * Holds each parameter as a definition with either one value or a time-sorted list of keyframes,
 * and serves the effect's add, checkout and check-in callbacks from them. The static callbacks
 * find the store through StoreOf and pass on to a member that takes the mutex. ValueAtLocked works
 * out the value at a time, both for checkouts and for the array sent with UI updates. The mutex is
 * not recursive, so it must be free whenever a command is sent to the effect, which may call back
 * in here.
 */
#include "ParamStore.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "Guarded.h"

namespace {

bool KnownType(PF_ParamType type) {
    switch (type) {
    case PF_Param_LAYER:
    case PF_Param_ANGLE:
    case PF_Param_COLOR:
    case PF_Param_POINT:
    case PF_Param_POPUP:
    case PF_Param_FLOAT_SLIDER:
    case PF_Param_GROUP_START:
    case PF_Param_GROUP_END:
        return true;
    default:
        return false;
    }
}

// Empty items are kept, so the result has one more item than there are bars: "a||b" gives three,
// and an empty string gives one empty item.
std::vector<std::string> SplitItems(const std::string &items) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t bar = items.find('|', start);
        out.push_back(items.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return out;
        start = bar + 1;
    }
}

// A definition the host cannot build a control from; 0 when it is sound.
PF_Err CheckDefinition(const PF_ParamDef &def) {
    if (!KnownType(def.param_type)) return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    // The name is a fixed array; without a terminator inside it, Add would read past its end when
    // it copies a group's name.
    if (std::memchr(def.name, 0, sizeof def.name) == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // Group ends and layers may go unnamed.
    if (def.param_type != PF_Param_GROUP_END && def.param_type != PF_Param_LAYER && def.name[0] == 0)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (def.param_type == PF_Param_FLOAT_SLIDER) {
        const PF_FloatSliderDef &s = def.u.fs_d;
        // NaN has to be caught here, since it compares false with everything and would pass each
        // range test below.
        const double limits[] = {s.valid_min, s.valid_max, s.slider_min, s.slider_max, s.dephault, s.value};
        for (double v : limits) {
            if (!std::isfinite(v)) return PF_Err_BAD_CALLBACK_PARAM;
        }
        // Slider ranges need not nest in the valid range; each must be a range, and the
        // default a valid value.
        if (s.valid_min > s.valid_max || s.slider_min > s.slider_max) return PF_Err_BAD_CALLBACK_PARAM;
        if (s.value < s.valid_min || s.value > s.valid_max) return PF_Err_BAD_CALLBACK_PARAM;
        if (s.dephault < s.valid_min || s.dephault > s.valid_max) return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (def.param_type == PF_Param_POPUP) {
        const PF_PopupDef &p = def.u.pd;
        if (!p.namesptr || p.num_choices < 1) return PF_Err_BAD_CALLBACK_PARAM;
        // The popup's value is an item number checked against num_choices, so that count must
        // agree with the items the string really holds.
        if (SplitItems(p.namesptr).size() != size_t(p.num_choices)) return PF_Err_BAD_CALLBACK_PARAM;
        if (p.value < 1 || p.value > p.num_choices) return PF_Err_BAD_CALLBACK_PARAM;
        if (p.dephault < 1 || p.dephault > p.num_choices) return PF_Err_BAD_CALLBACK_PARAM;
    }
    return PF_Err_NONE;
}

// Types that blend between keyframes. Popups carry a value too but jump from item to item, which
// is why HasValue adds them separately.
bool Interpolated(PF_ParamType type) {
    return type == PF_Param_FLOAT_SLIDER || type == PF_Param_ANGLE || type == PF_Param_POINT ||
           type == PF_Param_COLOR;
}

// Works in double because b - a can overflow 32 bits when the ends have opposite signs. From 0 to
// 65536 (1.0) at f = 0.25 gives 16384.
PF_Fixed LerpFixed(PF_Fixed a, PF_Fixed b, double f) {
    return PF_Fixed(std::lround(double(a) + (double(b) - double(a)) * f));
}

// Halves round away from zero: 0 to 255 at f = 0.5 is 127.5, stored as 128.
A_u_char LerpByte(A_u_char a, A_u_char b, double f) {
    return A_u_char(std::lround(double(a) + (double(b) - double(a)) * f));
}

PF_ParamDefUnion Lerp(PF_ParamType type, const PF_ParamDefUnion &a, const PF_ParamDefUnion &b, double f) {
    // Starting from a copy of a gives the untouched fields and the types without blending a
    // defined content.
    PF_ParamDefUnion v = a;
    switch (type) {
    case PF_Param_FLOAT_SLIDER:
        v.fs_d.value = a.fs_d.value + (b.fs_d.value - a.fs_d.value) * f;
        break;
    case PF_Param_ANGLE:
        v.ad.value = LerpFixed(a.ad.value, b.ad.value, f);
        break;
    case PF_Param_POINT:
        v.td.x_value = LerpFixed(a.td.x_value, b.td.x_value, f);
        v.td.y_value = LerpFixed(a.td.y_value, b.td.y_value, f);
        break;
    case PF_Param_COLOR:
        v.cd.value.alpha = LerpByte(a.cd.value.alpha, b.cd.value.alpha, f);
        v.cd.value.red = LerpByte(a.cd.value.red, b.cd.value.red, f);
        v.cd.value.green = LerpByte(a.cd.value.green, b.cd.value.green, f);
        v.cd.value.blue = LerpByte(a.cd.value.blue, b.cd.value.blue, f);
        break;
    default:
        break;
    }
    return v;
}

// Keeps the definition's own fields (ranges, defaults, item string) and takes only the value.
void TakeValue(PF_ParamType type, const PF_ParamDefUnion &from, PF_ParamDefUnion &to) {
    switch (type) {
    case PF_Param_FLOAT_SLIDER: to.fs_d.value = from.fs_d.value; break;
    case PF_Param_POPUP: to.pd.value = from.pd.value; break;
    case PF_Param_ANGLE: to.ad.value = from.ad.value; break;
    case PF_Param_POINT:
        to.td.x_value = from.td.x_value;
        to.td.y_value = from.td.y_value;
        break;
    case PF_Param_COLOR: to.cd.value = from.cd.value; break;
    default: break;
    }
}

// Puts times of different scales on one axis: 15/30 and 30/60 are both 0.5. The scale must not be
// 0.
double Seconds(A_long time, A_u_long scale) { return double(time) / double(scale); }

std::string PositionText(int position) { return std::to_string(position); }

}  // namespace

bool ParamStore::HasValue(PF_ParamType type) { return Interpolated(type) || type == PF_Param_POPUP; }

// Rounds first and checks the range while still in double, since casting an unrepresentable value
// is undefined. 10.5 becomes 688128; the limits are -32768 and just under 32768, and NaN or
// infinity throws as well.
PF_Fixed ParamStore::ToFixed(double v) {
    const double f = std::round(v * 65536.0);
    if (!std::isfinite(f) || f < -2147483648.0 || f > 2147483647.0)
        throw std::out_of_range("value does not fit 16.16 fixed point");
    return PF_Fixed(f);
}

ParamStore::ParamStore(Host &host) : host(host) {
    host.interact.add_param = &Guarded<&AddParam>::Call;
    host.interact.checkout_param = &Guarded<&CheckoutParam>::Call;
    host.interact.checkin_param = &Guarded<&CheckinParam>::Call;
    // Gives the store its input layer at once, so position 0 exists before any set-up.
    Reset();
}

ParamStore::~ParamStore() = default;

// Drops definitions, values and keyframes but not checkedOut, events or refusedCheckins, so a
// checkout left open before a new set-up is still reported as a leak.
void ParamStore::Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    params.clear();
    openGroups.clear();
    Param layer{};
    layer.def.param_type = PF_Param_LAYER;
    params.push_back(layer);
}

// Answers null for an effect_ref that is not the current host's own; the callbacks turn that into
// PF_Err_BAD_CALLBACK_PARAM.
ParamStore *ParamStore::StoreOf(PF_ProgPtr effect_ref) {
    Host &host = Host::Current();
    if (effect_ref != EffectRefOf(host)) return nullptr;
    return &host.Get<ParamStore>();
}

PF_Err ParamStore::AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
    ParamStore *self = StoreOf(effect_ref);
    if (!self) return PF_Err_BAD_CALLBACK_PARAM;
    if (const PF_Err err = self->host.Fault().Check("add_param")) return err;
    if (!def) return PF_Err_BAD_CALLBACK_PARAM;
    return self->Add(index, *def);
}

// All checks come before the first change, so a refused definition leaves the list and the open
// groups as they were.
PF_Err ParamStore::Add(PF_ParamIndex index, const PF_ParamDef &def) {
    std::lock_guard<std::mutex> lock(mutex);
    // Parameters can only be appended: with 5 present, index 5 and -1 are accepted and any other
    // is refused.
    if (index != -1 && index != PF_ParamIndex(params.size())) return PF_Err_INVALID_INDEX;
    if (const PF_Err err = CheckDefinition(def)) return err;
    if (def.param_type == PF_Param_GROUP_END && openGroups.empty()) return PF_Err_BAD_CALLBACK_PARAM;

    Param p{};
    p.def = def;
    // Read before the group stack changes, so a group start belongs to the group around it and a
    // group end to the group it closes.
    p.group = openGroups.empty() ? std::string() : openGroups.back();
    if (def.param_type == PF_Param_POPUP) {
        // The stored pointer stays null because the host's string can move in memory with its
        // Param as the vector grows.
        p.items = def.u.pd.namesptr;
        p.def.u.pd.namesptr = nullptr;  // repointed at the host's copy on the way out
    }
    p.value = p.def.u;
    if (def.param_type == PF_Param_GROUP_START) openGroups.emplace_back(def.name);
    if (def.param_type == PF_Param_GROUP_END) openGroups.pop_back();
    params.push_back(std::move(p));
    return PF_Err_NONE;
}

PF_Err ParamStore::SetupParams() {
    Reset();
    host.OutData().num_params = 1;
    PF_Err err = host.Send(PF_Cmd_PARAMS_SETUP);
    if (err != PF_Err_NONE) return err;
    // Both counts include the input layer: an effect that added 10 parameters must report 11. The
    // message subtracts it again to give the number added.
    if (host.OutData().num_params != Count()) {
        throw std::runtime_error("the effect reported " + std::to_string(host.OutData().num_params) +
                                 " parameters but added " + std::to_string(Count() - 1));
    }
    return SendUpdateParamsUI();
}

int ParamStore::Count() const {
    std::lock_guard<std::mutex> lock(mutex);
    return int(params.size());
}

// The caller must hold the mutex, and the reference lasts only while the list of parameters is
// unchanged.
const ParamStore::Param &ParamStore::At(int position) const {
    if (position < 0 || position >= int(params.size()))
        throw std::out_of_range("no parameter at position " + PositionText(position));
    return params[size_t(position)];
}

PF_ParamDef ParamStore::Definition(int position) const {
    std::lock_guard<std::mutex> lock(mutex);
    const Param &p = At(position);
    PF_ParamDef def = p.def;
    // The copy points into the store's own string, so its namesptr must not be used after a Reset
    // or a further add.
    if (def.param_type == PF_Param_POPUP) def.u.pd.namesptr = p.items.c_str();
    return def;
}

std::string ParamStore::GroupOf(int position) const {
    std::lock_guard<std::mutex> lock(mutex);
    return At(position).group;
}

std::vector<std::string> ParamStore::PopupItems(int position) const {
    std::lock_guard<std::mutex> lock(mutex);
    const Param &p = At(position);
    if (p.def.param_type != PF_Param_POPUP) return {};
    return SplitItems(p.items);
}

void ParamStore::StoreValue(int position, const PF_ParamDefUnion &value) {
    std::lock_guard<std::mutex> lock(mutex);
    Param &p = const_cast<Param &>(At(position));
    if (!HasValue(p.def.param_type))
        throw std::invalid_argument("parameter " + PositionText(position) + " has no value");
    TakeValue(p.def.param_type, value, p.value);
    // Needed for the new value to show at all, since ValueAtLocked ignores the plain value while
    // there are keyframes.
    p.keys.clear();
}

PF_Err ParamStore::ParamsChanged() {
    if (!host.LoadedModule() && !host.entryOverride) return PF_Err_NONE;
    return SendUpdateParamsUI();
}

PF_Err ParamStore::SetValue(int position, const PF_ParamDefUnion &value) {
    StoreValue(position, value);
    return ParamsChanged();
}

PF_Err ParamStore::AddKeyframe(int position, A_long time, A_u_long scale, const PF_ParamDefUnion &value) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        Param &p = const_cast<Param &>(At(position));
        if (!HasValue(p.def.param_type) || scale == 0) return PF_Err_BAD_CALLBACK_PARAM;
        if (p.def.flags & PF_ParamFlag_CANNOT_TIME_VARY) return PF_Err_BAD_CALLBACK_PARAM;
        // The key starts from the definition's union, so that its other fields are filled, and
        // takes only the value from the caller.
        Keyframe key{time, scale, p.def.u};
        TakeValue(p.def.param_type, value, key.value);
        const double t = Seconds(time, scale);
        // Keeps the keys in ascending order of seconds. A key at an equal time is replaced even if
        // its scale differs: 30/60 overwrites 15/30.
        auto it = p.keys.begin();
        while (it != p.keys.end() && Seconds(it->time, it->scale) < t) ++it;
        if (it != p.keys.end() && Seconds(it->time, it->scale) == t) *it = key;
        else p.keys.insert(it, key);
    }
    // Sent after the block above has released the mutex, because Params takes it again to build
    // the array.
    return ParamsChanged();
}

PF_Err ParamStore::SetFloat(int position, double value) {
    // The setters fill in one union member and StoreValue then copies the member of the
    // parameter's real type, so the caller must pick the setter that fits the type.
    PF_ParamDefUnion u = Definition(position).u;
    u.fs_d.value = value;
    return SetValue(position, u);
}

PF_Err ParamStore::SetPopup(int position, A_long item) {
    PF_ParamDefUnion u = Definition(position).u;
    u.pd.value = item;
    return SetValue(position, u);
}

PF_Err ParamStore::SetAngle(int position, double degrees) {
    PF_ParamDefUnion u = Definition(position).u;
    // Whole turns are kept, not wrapped to 360 degrees.
    u.ad.value = ToFixed(degrees);
    return SetValue(position, u);
}

PF_Err ParamStore::SetPoint(int position, double x, double y) {
    PF_ParamDefUnion u = Definition(position).u;
    // Both coordinates are converted before anything is stored, so one that does not fit throws
    // and leaves the old point in place.
    u.td.x_value = ToFixed(x);
    u.td.y_value = ToFixed(y);
    return SetValue(position, u);
}

PF_Err ParamStore::SetColor(int position, PF_Pixel color) {
    PF_ParamDefUnion u = Definition(position).u;
    u.cd.value = color;
    return SetValue(position, u);
}

// The caller must hold the mutex. The result is the definition with the value at that time put in,
// its popup string pointing into the store.
PF_ParamDef ParamStore::ValueAtLocked(const Param &p, A_long time, A_u_long scale) const {
    PF_ParamDef def = p.def;
    PF_ParamDefUnion value = p.value;
    if (!p.keys.empty()) {
        const double t = Seconds(time, scale);
        const Keyframe *before = nullptr;
        const Keyframe *after = nullptr;
        // The keys are sorted, so this ends with the last key at or before t and the first one
        // after it.
        for (const Keyframe &k : p.keys) {
            if (Seconds(k.time, k.scale) <= t) before = &k;
            else if (!after) after = &k;
        }
        if (!before) value = p.keys.front().value;
        else if (!after || !Interpolated(p.def.param_type)) value = before->value;
        else {
            // Here t0 <= t < t1, so the divisor is above zero and the fraction stays below 1. With
            // keys of 10 at 0 s and 20 at 2 s, t = 0.5 gives 0.25 and a value of 12.5.
            const double t0 = Seconds(before->time, before->scale);
            const double t1 = Seconds(after->time, after->scale);
            value = Lerp(p.def.param_type, before->value, after->value, (t - t0) / (t1 - t0));
        }
    }
    TakeValue(def.param_type, value, def.u);
    if (def.param_type == PF_Param_POPUP) def.u.pd.namesptr = p.items.c_str();
    return def;
}

PF_ParamDef ParamStore::ValueAt(int position, A_long time, A_u_long scale) const {
    if (scale == 0) throw std::invalid_argument("time scale 0");
    std::lock_guard<std::mutex> lock(mutex);
    return ValueAtLocked(At(position), time, scale);
}

// Catches a mistaken position up front; Checkout only looks up the index it is asked for and would
// pass over such an entry silently.
void ParamStore::CheckFrameValues(const FrameSettings &settings) const {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto &value : settings.values) {
        const int position = value.first;
        if (position < 0 || position >= int(params.size()) || !HasValue(params[size_t(position)].def.param_type))
            throw std::invalid_argument("a frame's own value for parameter " + PositionText(position) +
                                        ", which holds no value");
    }
}

PF_Err ParamStore::CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                                 A_long time_step, A_u_long time_scale, PF_ParamDef *param) {
    ParamStore *self = StoreOf(effect_ref);
    if (!self) return PF_Err_BAD_CALLBACK_PARAM;
    Faults &faults = self->host.Fault();
    // Both fault names are checked on each call, even when the first one already fails; the
    // general one's code wins.
    PF_Err err = faults.Check("checkout_param");
    const PF_Err at = faults.Check("checkout_param@" + PositionText(index));
    if (!err) err = at;
    if (err) return err;
    return self->Checkout(index, what_time, time_step, time_scale, param);
}

PF_Err ParamStore::Checkout(PF_ParamIndex index, A_long time, A_long step, A_u_long scale, PF_ParamDef *out) {
    if (!out || scale == 0) return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard<std::mutex> lock(mutex);
    if (index < 0 || index >= PF_ParamIndex(params.size())) return PF_Err_INVALID_INDEX;
    if (checkedOut.count(out)) return PF_Err_BAD_CALLBACK_PARAM;  // still holds a checkout
    const Param &p = params[size_t(index)];
    *out = ValueAtLocked(p, time, scale);
    // The calling thread's frame may hold its own value, at every time.
    if (const FrameSettings *frame = FrameSettings::OnThisThread()) {
        // Only the value is replaced, so ranges, flags and the item string still come from the
        // store.
        auto own = frame->values.find(index);
        if (own != frame->values.end()) TakeValue(p.def.param_type, own->second, out->u);
    }
    // Checkouts are tracked by the address of the caller's struct, which Checkin must be given
    // again. A refused checkout gets this far in no case, so it leaves neither record nor event.
    checkedOut[out] = index;
    events.push_back(Event{Event::Checkout, index, time, step, scale});
    return PF_Err_NONE;
}

PF_Err ParamStore::CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef *param) {
    ParamStore *self = StoreOf(effect_ref);
    if (!self) return PF_Err_BAD_CALLBACK_PARAM;
    return self->Checkin(param);
}

PF_Err ParamStore::Checkin(PF_ParamDef *param) {
    int position = -1;
    {
        // The position is needed for the per-position fault name. An address without an open
        // checkout is refused here, before any fault is looked at, and is not counted as a refused
        // check-in.
        std::lock_guard<std::mutex> lock(mutex);
        auto it = checkedOut.find(param);
        if (it == checkedOut.end()) return PF_Err_BAD_CALLBACK_PARAM;
        position = it->second;
    }
    Faults &faults = host.Fault();
    PF_Err err = faults.Check("checkin_param");
    const PF_Err at = faults.Check("checkin_param@" + PositionText(position));
    if (!err) err = at;
    // A refusal is the host's own: it is counted and reported, and the record is released all
    // the same, so a later checkout into the same address (stack addresses come back) works.
    std::lock_guard<std::mutex> lock(mutex);
    checkedOut.erase(param);
    if (err) {
        refusedCheckins.push_back(position);
        return err;
    }
    // Only an accepted check-in becomes an event; it has no time of its own, so those fields are
    // 0.
    events.push_back(Event{Event::Checkin, position, 0, 0, 0});
    return PF_Err_NONE;
}

PF_ParamDef **ParamStore::Params() {
    std::lock_guard<std::mutex> lock(mutex);
    current.clear();
    // Takes the store's values only; a frame's own values are applied in Checkout, not here.
    for (const Param &p : params) current.push_back(ValueAtLocked(p, host.settings.currentTime, host.settings.timeScale));
    currentPtrs.clear();
    // A separate pass, because growing the vector moves its elements and would leave earlier
    // pointers dangling.
    for (PF_ParamDef &d : current) currentPtrs.push_back(&d);
    return currentPtrs.data();
}

// Looks at the elements the effect was given pointers to, not at the live parameters, so the
// bounds are those of the last array even after a Reset.
bool ParamStore::Handed(int position, PF_ParamDef &def) const {
    std::lock_guard<std::mutex> lock(mutex);
    if (position < 0 || size_t(position) >= current.size()) return false;
    def = current[size_t(position)];
    return true;
}

PF_Err ParamStore::SendUpdateParamsUI() { return host.Send(PF_Cmd_UPDATE_PARAMS_UI, Params()); }

void ParamStore::ApplyUiUpdate(int position, PF_ParamUIFlags uiFlags, bool collapsed) {
    std::lock_guard<std::mutex> lock(mutex);
    Param &p = const_cast<Param &>(At(position));
    // Changes the stored definition alone; the array already handed out, and so Handed, keeps the
    // former flags until Params runs again.
    p.def.ui_flags = uiFlags;
    if (collapsed) p.def.flags |= PF_ParamFlag_COLLAPSE_TWIRLY;
    else p.def.flags &= ~PF_ParamFlag_COLLAPSE_TWIRLY;
}

// Returns a copy, so other threads can go on adding events while the caller reads.
std::vector<ParamStore::Event> ParamStore::Events() const {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
}

void ParamStore::ClearEvents() {
    std::lock_guard<std::mutex> lock(mutex);
    events.clear();
}

int ParamStore::RefusedCheckins() const {
    std::lock_guard<std::mutex> lock(mutex);
    return int(refusedCheckins.size());
}

int ParamStore::OutstandingCheckouts() const {
    std::lock_guard<std::mutex> lock(mutex);
    return int(checkedOut.size());
}

// A refused check-in has already left checkedOut, so it appears once, in the second list, and not
// also as an open checkout.
void ParamStore::ReportLeaks(std::vector<std::string> &leaks) const {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto &entry : checkedOut) {
        leaks.push_back("parameter " + PositionText(entry.second) + " checked out and not checked in");
    }
    for (int position : refusedCheckins) {
        leaks.push_back("parameter " + PositionText(position) + ": the host refused its check-in");
    }
}
