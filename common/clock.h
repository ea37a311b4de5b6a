// The one clock every program reads, so tests can set the time.
#pragma once

namespace tolvo {

struct LocalTime {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;
    int hour = 0;  // 0 to 23
    int minute = 0;
    int second = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalTime Now() const = 0;
};

// The computer's local time.
class SystemClock final : public Clock {
  public:
    LocalTime Now() const override;
};

// A clock that shows what it was last set to.
class FixedClock final : public Clock {
  public:
    explicit FixedClock(LocalTime time) : time_(time) {}
    void Set(LocalTime time) { time_ = time; }
    LocalTime Now() const override { return time_; }

  private:
    LocalTime time_;
};

}  // namespace tolvo
