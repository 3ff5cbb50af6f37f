# bash completion for the stacktools: program, pileshuffle, deckpicture,
# stackrun and deckperiod.  Options complete after "-"; a file completes
# after stackrun's --check and deckperiod's --shuffle and --when; out and
# in after --faro; nothing completes after "--".
_stacktools()
{
	local cur prev word options
	cur=${COMP_WORDS[COMP_CWORD]}
	prev=${COMP_WORDS[COMP_CWORD - 1]}
	for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
		[ "$word" = "--" ] && return
	done
	local tool=${1##*/}
	case "$tool:$prev" in
	stackrun:--check | deckperiod:--shuffle | deckperiod:--when)
		COMPREPLY=($(compgen -f -- "$cur"))
		return
		;;
	deckperiod:--faro)
		COMPREPLY=($(compgen -W "out in" -- "$cur"))
		return
		;;
	program:--max-length | program:--max-states | program:--constants | program:--jobs | stackrun:--bits | deckperiod:--round | deckperiod:--rounds | deckperiod:--deal | deckperiod:--cards)
		return
		;;
	esac
	options="--help --version --"
	case "$tool" in
	program) options+=" --shortest --max-length --max-states --constants --report --jobs" ;;
	stackrun) options+=" --bits --check --quiet --trace" ;;
	deckperiod) options+=" --cycles --round --rounds --when --deal --cards --face-down --last-on-top --shuffle --faro" ;;
	esac
	if [[ $cur == -* ]]; then
		COMPREPLY=($(compgen -W "$options" -- "$cur"))
	fi
}
complete -F _stacktools program pileshuffle deckpicture stackrun deckperiod
