// The one operation that the pre-session run loops pump: advance pending work
// without blocking. Broker clients, the broker-type probe, the view and the
// host-name resolver implement it; a run loop holds plain pointers to them.
#pragma once

class iUpdate {
 public:
  virtual void update() = 0;
  virtual ~iUpdate() {}
};
