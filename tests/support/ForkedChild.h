#pragma once
// A host's helper process: forked while the host runs, ended through exit(),
// so the static destructors of every loaded module run in the child.
#include <functional>

namespace tbtest {

// Runs `inChild` in a forked child that then ends through exit(0); true when
// the child ended so. A child still running after the patience is killed.
bool childEndsThroughExit(const std::function<void()>& inChild);

}  // namespace tbtest
