/*
 * Runs one capture at a time as a state machine kept in the shared state S, and mirrors each step
 * to the device's capture register through Port. ArmAndWait stops and re-arms the device, records
 * the start tick and sets Armed. Poll, or PollAuto in auto trigger mode, reads the status word and
 * moves Armed to Triggered and then to Complete. Finish ends the capture, sets SampleCount and
 * reopens the FIFO. In auto mode, a capture that has not triggered by its time-out is forced by
 * Force, which makes the trigger words neutral; RestoreTriggerWords writes the stored words back.
 */
#include "CaptureControl.h"

#include "Lfsr.h"
#include "Registers.h"

#include <algorithm>

namespace pellex {

namespace {

constexpr uint16_t StatusFilling = 0x8000;
constexpr uint16_t StatusTriggered = 0x4000;
constexpr uint16_t StatusUntriggered = 0x1000;

} // namespace

// Stops any running capture before the arm and start steps, so a new capture never starts on top
// of an old one. State is left Idle here; only ArmAndWait sets Armed, and only after the link
// check.
void TCaptureControl::Arm() {
    Port.Queue(regCapture, CaptureStop);
    S.State = TCaptureState::Idle;
    Port.Queue(regCapture, S.TimeBaseWord + CaptureArmStep);
    Port.Write(regCapture, S.TimeBaseWord + CaptureStart);
}

// The state drops to Idle only when the stop write succeeds, so after a failed write the previous
// state stays.
void TCaptureControl::Stop() {
    if (Port.Write(regCapture, CaptureStop))
        S.State = TCaptureState::Idle;
}

// Forced is recomputed on each call from the status bit. With equivalent time on, a phase is
// recorded; when Phases.Add returns true, the state becomes Idle and neither read-out branch below
// runs.
void TCaptureControl::Finish() {
    S.Forced = false;
    if (S.StatusWord & StatusUntriggered) {
        S.State = TCaptureState::Forced;
        S.Forced = true;
    }
    if (S.EquivalentTime) {
        int32_t phase;
        if (S.TriggerMode == TTriggerMode::Auto && S.AutoStage == TAutoStage::Forcing) {
            // In the forcing stage no real phase exists, so one is drawn from the observed range:
            // for minimum 100 and maximum 400 the phase is 100 + Random.Next(300). An empty or
            // single-valued range gives 0.
            const int32_t span = S.Phases.Maximum() - S.Phases.Minimum();
            phase = span > 0 ? S.Phases.Minimum() + Random.Next(span) : 0;
        } else {
            phase = S.StatusWord & 0xFFF;
        }
        S.LastPhase = static_cast<uint16_t>(phase);
        if (S.Phases.Add(phase))
            S.State = TCaptureState::Idle;
    }
    const uint16_t word = S.TimeBaseWord;
    if (S.State == TCaptureState::Forced) {
        Port.Queue(regCapture, word + CaptureFinish);
        Port.Queue(regCapture, CaptureFifoReset);
        if (Port.Write(regCapture, CaptureFifoOpen))
            S.SampleCount = S.RecordLength;
    } else if (S.State == TCaptureState::Complete) {
        // Each failed step returns early and leaves SampleCount at its previous value.
        if (!Port.Write(regCapture, word + CaptureFinish))
            return;
        bool ok = false;
        const uint16_t count = Port.Read(regAfterTrigger, ok);
        if (!ok)
            return;
        // The count indexes the record: never beyond it.
        S.SampleCount = std::min<int32_t>(count, S.RecordLength);
        Port.Queue(regCapture, CaptureRewind);
        Port.Queue(regCapture, CaptureFifoReset);
        Port.Write(regCapture, CaptureFifoOpen);
    }
}

// Moves at most one step per call, Armed to Triggered or Triggered to Complete, and sets Status to
// 2 or 1. It returns false only when the status read fails.
bool TCaptureControl::PollSteps() {
    bool ok = false;
    const uint16_t status = Port.Read(regCapture, ok);
    if (!ok)
        return false;
    S.StatusWord = status;
    if (S.State == TCaptureState::Armed && (status & StatusTriggered)) {
        S.State = TCaptureState::Triggered;
        S.Status = 2;
    } else if (S.State == TCaptureState::Triggered && !(status & StatusFilling)) {
        S.State = TCaptureState::Complete;
        S.Status = 1;
    }
    return true;
}

// On a broken link, the state stays Idle from Arm, so the next Poll tries to arm again.
bool TCaptureControl::ArmAndWait() {
    Arm();
    if (Port.LinkBroken())
        return false;
    // The auto time-out counts from here, whoever armed.
    S.AutoStart = Ticks.TickCount();
    S.State = TCaptureState::Armed;
    S.Status = 3;
    return true;
}

// Returns true only once the state has reached Complete.
bool TCaptureControl::Poll() {
    if (S.TriggerMode == TTriggerMode::Auto)
        return PollAuto();
    if (S.State == TCaptureState::Idle && !ArmAndWait())
        return false;
    if (!PollSteps())
        return false;
    return S.State == TCaptureState::Complete;
}

// The tick difference is taken as unsigned 32 bits, so it stays correct when the counter wraps.
// All times share the unit of ticks times 1,000,000. Example: RecordLength 1000, 50 points per
// division and TimePerDivision 100 give record 2000. AfterTrigger 500 gives 1000 and HoldOff 10
// gives 80, so capture = max(2000, 1080) = 2000 and shortLimit = 2,000,000.
bool TCaptureControl::PollAuto() {
    if (S.State == TCaptureState::Idle && !ArmAndWait())
        return false;
    if (!PollSteps())
        return false;
    const bool complete = S.State == TCaptureState::Complete;
    const int64_t elapsed =
        static_cast<int64_t>(static_cast<uint32_t>(Ticks.TickCount() - S.AutoStart)) * 1000000;
    const double e = static_cast<double>(elapsed);
    const double v = S.TimePerDivision;
    const double record = static_cast<double>(S.RecordLength) / S.PointsPerDivision * v;
    const double after = static_cast<double>(S.AfterTrigger) * v / S.PointsPerDivision;
    // A hold-off longer than the part before the trigger holds every capture back, a forced one
    // too: it needs the hold-off and the part after the trigger. The time-outs count from that,
    // else a forced capture would be forced again before its hold-off has passed.
    const double holdOff = 4.0 * std::max(S.HoldOff, 0) * v / S.PointsPerDivision;
    // At least the after-trigger part, so that part needs no term of its own below.
    const double capture = std::max(record, holdOff + after);
    const double shortLimit = std::max(2000000.0, capture);
    // In the short stage an untriggered capture is forced after shortLimit. A trigger seen before
    // that limit moves the mode to the long stage.
    if (S.AutoStage == TAutoStage::Short) {
        if (S.State == TCaptureState::Armed && e > shortLimit)
            Force();
        else if ((S.State == TCaptureState::Triggered || complete) && e < shortLimit)
            S.AutoStage = TAutoStage::Long;
    } else if (S.State == TCaptureState::Armed) {
        // The long limit is ten captures, capped at 2,000,000,000, unless one capture already
        // exceeds that cap. For example, capture 300,000,000 gives a limit of 2,000,000,000.
        const bool fires = capture > 2000000000.0 ? e > capture : e > std::min(10 * capture, 2000000000.0);
        if (fires) {
            // Re-reads the status so that a trigger arriving at the limit is kept rather than
            // forced. When the read fails, nothing is forced.
            bool ok = false;
            const uint16_t status = Port.Read(regCapture, ok);
            if (!ok)
                return complete;
            S.StatusWord = status;
            if (status & StatusTriggered) {
                S.State = TCaptureState::Triggered;
                S.Status = 2;
            } else {
                Force();
            }
        }
    }
    return complete;
}

// Sets Idle so that the next poll arms again. With neutral trigger words and the after-trigger
// counter set from the whole record length, the next capture is forced through. The Forcing stage
// makes Finish draw a random phase.
void TCaptureControl::Force() {
    S.State = TCaptureState::Idle;
    S.AutoStage = TAutoStage::Forcing;
    Port.Queue(regPrimaryCount, TriggerWordNeutral);
    Port.Queue(regSecondaryCount, TriggerWordNeutral);
    Port.Queue(regPrimaryLength, TriggerWordNeutral);
    Port.Queue(regSecondaryLength, TriggerWordNeutral);
    Port.Write(regAfterTrigger, LfsrCount(S.RecordLength));
}

// Queues the words in the order primary count, secondary count, primary length, secondary length,
// and ends with a Write. The result of that last write is returned, and with withPreload the
// preload goes to the after-trigger register last.
bool TCaptureControl::WriteTriggerWords(bool neutral, bool withPreload) {
    const uint16_t n = TriggerWordNeutral;
    Port.Queue(regPrimaryCount, neutral ? n : S.PrimaryCount);
    Port.Queue(regSecondaryCount, neutral ? n : S.SecondaryCount);
    Port.Queue(regPrimaryLength, neutral ? n : S.PrimaryLength);
    if (!withPreload)
        return Port.Write(regSecondaryLength, neutral ? n : S.SecondaryLength);
    Port.Queue(regSecondaryLength, neutral ? n : S.SecondaryLength);
    return Port.Write(regAfterTrigger, S.Preload);
}

// Re-enters the short auto stage with the stored trigger words and preload in place.
void TCaptureControl::RestoreTriggerWords() {
    S.AutoStage = TAutoStage::Short;
    WriteTriggerWords(false, true);
}

} // namespace pellex
