// A scenario's answer made into an OvTestAnswer, with its records built from the values: a slot's, or the
// answer of one call.
#ifndef OV_TESTSERVER_SCENARIO_ANSWERS_H
#define OV_TESTSERVER_SCENARIO_ANSWERS_H

#include "scenario/scenario.h"
#include "testserver/answers.h"

namespace ovtest {

// Installs `answer` (checked by ovscenario::Parse) through InstallAnswer, which copies every record, so
// nothing built here outlives the call. Returns InstallAnswer's result.
int InstallScenarioAnswer(const ovscenario::Answer &answer);

// Makes `answer` (checked by ovscenario::Parse) the answer `out` holds, with copies of every record.
// Returns false for a slot that does not exist.
bool ScenarioAnswer(const ovscenario::Answer &answer, OwnedAnswer &out);

}  // namespace ovtest

#endif
