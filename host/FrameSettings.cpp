/*
 * Keeps a separate frame pointer for each thread; nested scopes put the outer one back when they
 * end.
 */
#include "FrameSettings.h"

namespace {

thread_local const FrameSettings *thisThreadFrame = nullptr;

}  // namespace

const FrameSettings *FrameSettings::OnThisThread() { return thisThreadFrame; }

FrameSettings::Scope::Scope(const FrameSettings &settings) : outer(thisThreadFrame) { thisThreadFrame = &settings; }

FrameSettings::Scope::~Scope() { thisThreadFrame = outer; }
