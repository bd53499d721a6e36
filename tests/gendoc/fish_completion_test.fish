# Loads the generated completion in fish and completes a few command lines.
source $argv[1]

set -g failed 0
function expect
    set -l want $argv[1]
    set -l line $argv[2]
    # Only the candidates, without their descriptions.
    set -l got (complete -C"$line" | string replace -r '\t.*' '' | string join ' ')
    if test "$got" != "$want"
        echo "completing [$line]: got [$got], want [$want]" >&2
        set -g failed 1
    end
end

expect deploy 'quarn dep'
expect --strategy 'quarn deploy --st'
expect 'immediate start-first stop-first' 'quarn deploy --strategy '
expect 'create destroy list' 'quarn apps '
expect usage 'quarn billing --org usage us'
expect --org 'quarn billing usage --o'
expect '' 'quarn nosuch '

test $failed -eq 0; and echo "all completions as expected"
exit $failed
