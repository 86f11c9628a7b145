// tbhost render LAYER.png -o OUT.png [--texture TEX.png] [--set NAME=VALUE ...] [--depth 8|32]
//               [--downsample N/D] [--module MODULE]
// and tbhost sample layer|texture OUT.png [--size WxH]: pictures to render with.
#pragma once

#include <string>

class CommandLine;

int RenderCommand(const CommandLine &line, const std::string &defaultModule);
int SampleCommand(const CommandLine &line);
