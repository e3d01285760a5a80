#pragma once

namespace dravo {

// Sets a guard flag for the length of a scope and clears it again, also when a step fails.
class GuardFlag {
public:
    explicit GuardFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~GuardFlag() { flag_ = false; }
    GuardFlag(const GuardFlag&) = delete;
    GuardFlag& operator=(const GuardFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace dravo
