#pragma once

#include "net/connectivity.h"

namespace brelox {

class CDlgPureWaitng;

// The connection test at start-up: asks the probe on a background job while the waiting dialog
// shows "Testing internet connection" modally, and returns whether the computer is connected.
// Call it before any modal loop of the window starts, never from a show event: it runs a modal
// loop of its own.
bool RunConnectionTest(CDlgPureWaitng& waiting, IConnectivityProbe& probe);

} // namespace brelox
