#pragma once
// Failures of taking books out of the catalogue and bringing them in. The
// message is for people, in Russian; nothing was written when it is raised.

#include "data/DataError.h"

#include <functional>

namespace exchange {

class ExchangeError : public Exception
{
public:
    using Exception::Exception;
};

// The work was asked to stop and has stopped, having written nothing.
using Cancelled = EAbort;

// How far a long piece of work has got: called now and then with the rows done
// and the rows in all; returning false asks the work to stop.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Work on more rows than this shows its progress in a window.
inline constexpr qint64 progressThreshold = 2000;

} // namespace exchange
