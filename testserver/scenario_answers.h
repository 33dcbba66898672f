// A scenario's answer made into the slot's OvTestAnswer, with its records built from the values.
#ifndef OV_TESTSERVER_SCENARIO_ANSWERS_H
#define OV_TESTSERVER_SCENARIO_ANSWERS_H

#include "scenario/scenario.h"

namespace ovtest {

// Installs `answer` (checked by ovscenario::Parse) through InstallAnswer, which copies every record, so
// nothing built here outlives the call. Returns InstallAnswer's result.
int InstallScenarioAnswer(const ovscenario::Answer &answer);

}  // namespace ovtest

#endif
