#include "safetytest.h"
class TestSafetyInputs : public QObject
{
    Q_OBJECT
};
SAFETY_TEST_MAIN(TestSafetyInputs)
#include "test_safety_inputs.moc"
